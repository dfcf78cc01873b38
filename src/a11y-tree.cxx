// Objects for the widgets, found by walking the toolkit's widget tree, so
// that the window needs to know nothing of them. Nothing here is pushed by
// the window: a11y_sync() compares what is shown with what was last
// reported, once per frame.
#include "a11y-tree.h"
#include "gui-common.h"
#include "pane-text.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A note is the text a progress bar shows beside it: the step it stands at.
enum class kind_t { app, widget, line, note };

// What an object stands for and what was last reported of it.
struct node_t {
  AtkObject *acc = nullptr;
  kind_t kind = kind_t::widget;
  // Watched by the toolkit: null once the widget is deleted.
  Fl_Widget *widget = nullptr;
  // A line: its list and its number there (from 1). A note: its bar.
  struct node_t *list = nullptr;
  int line = 0;
  // The text the name and description getters return last.
  std::string name_buf, description_buf;
  // Last reported.
  std::string name, description;
  bool showing = false, sensitive = false, active = false, gone = false;
  double value = 0;
  std::vector<Fl_Widget *> children;
  int lines = 0;
  std::string last_line;
  // Made on demand, the most recently used kept: a line object stands for
  // a place in the list.
  std::map<int, struct node_t *> line_nodes;
  struct node_t *note = nullptr;
  unsigned long used = 0;
  AtkHyperlink *link = nullptr;
};

struct TuvAccessible {
  AtkObject parent;
  node_t *node;
};

struct TuvHyperlink {
  AtkHyperlink parent;
  node_t *node;
};

node_t *app_node = nullptr;
// Never destroyed: the bus may ask about an object until the process ends.
std::map<Fl_Widget *, node_t *> &nodes = *new std::map<Fl_Widget *, node_t *>;
std::vector<node_t *> &gone_nodes = *new std::vector<node_t *>;
std::vector<Fl_Window *> reported_windows;
Fl_Widget *reported_focus = nullptr;
// Line objects kept for each list: a client reading a million lines one by
// one costs the same memory as one reading the first few.
const size_t kept_lines = 256;
unsigned long line_clock = 0;
// While a call from the bus walks the children of lists (GetChildren,
// Collection), each offers only the lines around those it shows.
bool lists_bounded = false;
const int bounded_lines = 100;

node_t *node_of(AtkObject *acc) {
  return reinterpret_cast<TuvAccessible *>(acc)->node;
}

// ---------------------------------------------------------------- texts

bool has_word(const std::string &text) {
  for (char c : text)
    if (isalnum(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0)
      return true;
  return false;
}

// Whether the toolkit reads a single "&" of this widget's label as the mark
// of a shortcut: only where the widget asks for it (buttons, menus); a bar,
// a box or an alert's text draws "&" as written.
bool marks_shortcut(const Fl_Widget *w) {
  struct Flagged : Fl_Widget {
    using Fl_Widget::flags;
    using Fl_Widget::SHORTCUT_LABEL;
  };
  unsigned int (Fl_Widget::*flags)() const = &Flagged::flags;
  return ((w->*flags)() & Flagged::SHORTCUT_LABEL) != 0;
}

// A label as the toolkit draws it: "@@" is "@"; where the widget marks
// shortcuts, "&&" is "&" and a single "&" marks the next letter.
std::string label_text(const Fl_Widget *w) {
  std::string text;
  const char *label = w->label();
  if (label == nullptr)
    return text;
  bool shortcuts = marks_shortcut(w);
  for (const char *p = label; *p != '\0'; p++) {
    if ((*p == '@' || (shortcuts && *p == '&')) && p[1] == *p)
      p++;
    else if (shortcuts && *p == '&')
      continue;
    text += *p;
  }
  return text;
}

// A list line without the list's formatting codes in front.
std::string line_text(const Fl_Browser *list, int line) {
  const char *text = list->text(line);
  if (text == nullptr)
    return "";
  char format = list->format_char();
  while (format != '\0' && text[0] == format && text[1] != '\0') {
    char code = text[1];
    text += 2;
    if (code == '.')
      break;
    if (code == format)
      return std::string(1, format) + text;
    if (strchr("CBFS", code) != nullptr)
      while (isdigit(static_cast<unsigned char>(*text)) != 0)
        text++;
  }
  return text;
}

// ---------------------------------------------------------------- widgets

bool is_top_window(Fl_Widget *w) {
  return w->as_window() != nullptr && w->parent() == nullptr;
}

template <class T> T *as(Fl_Widget &w) {
  return dynamic_cast<T *>(&w);
}

AtkRole role_of(Fl_Widget *w) {
  // A modal window is a message the user must answer.
  if (is_top_window(w))
    return w->as_window()->modal() ? ATK_ROLE_ALERT : ATK_ROLE_FRAME;
  if (as<Fl_Browser>(*w) != nullptr)
    return ATK_ROLE_LIST;
  if (as<Fl_Help_View>(*w) != nullptr)
    return ATK_ROLE_LABEL;
  if (as<Fl_Progress>(*w) != nullptr)
    return ATK_ROLE_PROGRESS_BAR;
  if (as<URLButton>(*w) != nullptr)
    return ATK_ROLE_LINK;
  if (as<Fl_Check_Button>(*w) != nullptr || as<Fl_Light_Button>(*w) != nullptr)
    return ATK_ROLE_CHECK_BOX;
  if (as<Fl_Button>(*w) != nullptr)
    return ATK_ROLE_PUSH_BUTTON;
  if (as<Fl_Input_>(*w) != nullptr)
    return ATK_ROLE_TEXT;
  if (w->as_group() != nullptr)
    return ATK_ROLE_PANEL;
  return ATK_ROLE_LABEL;
}

// A widget stands for itself unless it is only a picture or a frame: an
// unlabelled box, or one whose label is a symbol.
bool exposed(Fl_Widget *w) {
  if (w == nullptr)
    return false;
  AtkRole role = role_of(w);
  if (role != ATK_ROLE_LABEL || as<Fl_Help_View>(*w) != nullptr)
    return true;
  return has_word(label_text(w));
}

std::vector<Fl_Widget *> children_of(Fl_Widget *w) {
  std::vector<Fl_Widget *> children;
  Fl_Group *group = w->as_group();
  // Lists and help views are groups too, but only for their scrollbars.
  if (group == nullptr || (role_of(w) != ATK_ROLE_PANEL && !is_top_window(w)))
    return children;
  for (int i = 0; i < group->children(); i++)
    if (exposed(group->child(i)))
      children.push_back(group->child(i));
  return children;
}

// The shown top-level windows, but not menus or tooltips, in the order
// they were first seen: the toolkit's own order follows the focus.
std::vector<Fl_Window *> top_windows() {
  static std::vector<Fl_Window *> &seen = *new std::vector<Fl_Window *>;
  std::vector<Fl_Window *> shown;
  for (Fl_Window *w = Fl::first_window(); w != nullptr; w = Fl::next_window(w))
    if (w->parent() == nullptr && w->override() == 0)
      shown.push_back(w);
  for (Fl_Window *w : shown)
    if (std::find(seen.begin(), seen.end(), w) == seen.end())
      seen.push_back(w);
  std::vector<Fl_Window *> windows;
  for (Fl_Window *w : seen)
    if (std::find(shown.begin(), shown.end(), w) != shown.end())
      windows.push_back(w);
  return windows;
}

// The text a pane opens with: its first help view, whose first line is the
// pane's heading. Null for a group that is only a frame.
Fl_Help_View *pane_text(Fl_Widget *w) {
  Fl_Group *group = w->as_group();
  if (group == nullptr || role_of(w) != ATK_ROLE_PANEL)
    return nullptr;
  for (int i = 0; i < group->children(); i++)
    if (auto *view = as<Fl_Help_View>(*group->child(i)))
      return view;
  return nullptr;
}

// The texts of a window's labels, for an alert's description.
std::string labels_text(Fl_Widget *w) {
  std::string text;
  for (Fl_Widget *child : children_of(w)) {
    if (role_of(child) != ATK_ROLE_LABEL)
      continue;
    std::string piece = as<Fl_Help_View>(*child) != nullptr
                            ? pane_plain_text(as<Fl_Help_View>(*child))
                            : label_text(child);
    text += (text.empty() ? "" : "\n") + piece;
  }
  return text;
}

std::string widget_name(Fl_Widget *w) {
  if (auto *view = as<Fl_Help_View>(*w))
    return pane_plain_text(view);
  if (is_top_window(w)) {
    std::string title = label_text(w);
    return title.empty() && role_of(w) != ATK_ROLE_FRAME ? labels_text(w) : title;
  }
  if (auto *input = as<Fl_Input_>(*w))
    if (w->label() == nullptr || w->label()[0] == '\0')
      return input->value() != nullptr ? input->value() : "";
  if (role_of(w) == ATK_ROLE_PROGRESS_BAR)
    return "";
  if (Fl_Help_View *text = pane_text(w)) {
    std::string heading = pane_plain_text(text);
    return heading.substr(0, heading.find('\n'));
  }
  return label_text(w);
}

std::string widget_description(Fl_Widget *w) {
  AtkRole role = role_of(w);
  if (role == ATK_ROLE_PROGRESS_BAR)
    return label_text(w);
  if (role == ATK_ROLE_ALERT)
    return labels_text(w);
  return w->tooltip() != nullptr ? w->tooltip() : "";
}

bool widget_showing(Fl_Widget *w) {
  if (is_top_window(w))
    return w->as_window()->shown() != 0 && w->visible() != 0;
  Fl_Window *top = w->top_window();
  return w->visible_r() != 0 && top != nullptr && top->shown() != 0;
}

// Whether a mouse could reach the widget now: shown, active, and not behind
// a modal window. Nothing from the bus may do more than the mouse.
bool widget_usable(Fl_Widget *w) {
  if (!widget_showing(w) || w->active_r() == 0)
    return false;
  return Fl::modal() == nullptr || w->top_window() == Fl::modal();
}

// The window a screen reader should follow: the one holding the focus, or
// a modal one.
bool window_active(Fl_Widget *w) {
  if (!widget_showing(w))
    return false;
  if (Fl::focus() != nullptr)
    return Fl::focus()->top_window() == w;
  return Fl::modal() == w;
}

std::string list_line(const node_t *list, int line) {
  auto *browser = list->widget != nullptr ? as<Fl_Browser>(*list->widget) : nullptr;
  return browser != nullptr && line >= 1 && line <= browser->size() ? line_text(browser, line) : "";
}

int list_size(const node_t *list) {
  auto *browser = list->widget != nullptr ? as<Fl_Browser>(*list->widget) : nullptr;
  return browser != nullptr ? browser->size() : 0;
}

bool is_list(const node_t *node) {
  return node->kind == kind_t::widget && node->widget != nullptr &&
         role_of(node->widget) == ATK_ROLE_LIST;
}

bool is_bar(const node_t *node) {
  return node->kind == kind_t::widget && node->widget != nullptr &&
         role_of(node->widget) == ATK_ROLE_PROGRESS_BAR;
}

std::string note_text(const node_t *bar) {
  return bar->widget != nullptr ? label_text(bar->widget) : "";
}

bool note_shown(const node_t *bar) {
  return bar->widget != nullptr && widget_showing(bar->widget) && has_word(note_text(bar));
}

// The lines a list offers as children: all, or a bounded run around the
// first shown line; from 0.
std::pair<int, int> offered_lines(const node_t *list) {
  int size = list_size(list);
  if (!lists_bounded || size <= bounded_lines)
    return {0, size};
  int top = as<Fl_Browser>(*list->widget)->topline() - 1;
  int first = std::max(0, std::min(top - bounded_lines / 4, size - bounded_lines));
  return {first, bounded_lines};
}

// ---------------------------------------------------------------- objects

GType hyperlink_type();
node_t *node_for(Fl_Widget *w);
node_t *line_node(node_t *list, int index);
node_t *note_node(node_t *bar);

node_t *parent_node(const node_t *node) {
  if (node->kind == kind_t::line || node->kind == kind_t::note)
    return node->list;
  if (node->kind == kind_t::app || node->widget == nullptr)
    return nullptr;
  if (is_top_window(node->widget))
    return app_node;
  return node_for(node->widget->parent());
}

std::vector<Fl_Widget *> current_children(const node_t *node) {
  if (node->kind == kind_t::app) {
    std::vector<Fl_Window *> windows = top_windows();
    return std::vector<Fl_Widget *>(windows.begin(), windows.end());
  }
  if (node->kind == kind_t::line || node->widget == nullptr)
    return {};
  return children_of(node->widget);
}

const gchar *get_name(AtkObject *acc) {
  node_t *node = node_of(acc);
  if (node->kind == kind_t::app)
    node->name_buf = program_invocation_short_name;
  else if (node->kind == kind_t::line)
    node->name_buf = list_line(node->list, node->line);
  else if (node->kind == kind_t::note)
    node->name_buf = note_text(node->list);
  else
    node->name_buf = node->widget != nullptr ? widget_name(node->widget) : "";
  return node->name_buf.c_str();
}

const gchar *get_description(AtkObject *acc) {
  node_t *node = node_of(acc);
  node->description_buf = node->kind == kind_t::widget && node->widget != nullptr
                              ? widget_description(node->widget)
                              : "";
  return node->description_buf.c_str();
}

AtkObject *get_parent(AtkObject *acc) {
  node_t *parent = parent_node(node_of(acc));
  return parent != nullptr ? parent->acc : nullptr;
}

gint get_n_children(AtkObject *acc) {
  node_t *node = node_of(acc);
  if (is_list(node))
    return offered_lines(node).second;
  if (is_bar(node))
    return 1;
  return static_cast<gint>(current_children(node).size());
}

AtkObject *ref_child(AtkObject *acc, gint index) {
  node_t *node = node_of(acc);
  if (index < 0)
    return nullptr;
  if (is_list(node)) {
    std::pair<int, int> offered = offered_lines(node);
    if (index >= offered.second)
      return nullptr;
    return ATK_OBJECT(g_object_ref(line_node(node, offered.first + index)->acc));
  }
  if (is_bar(node))
    return index == 0 ? ATK_OBJECT(g_object_ref(note_node(node)->acc)) : nullptr;
  std::vector<Fl_Widget *> children = current_children(node);
  if (static_cast<size_t>(index) >= children.size())
    return nullptr;
  return ATK_OBJECT(g_object_ref(node_for(children[static_cast<size_t>(index)])->acc));
}

gint get_index_in_parent(AtkObject *acc) {
  node_t *node = node_of(acc);
  if (node->kind == kind_t::line)
    return node->line - 1;
  if (node->kind == kind_t::note)
    return 0;
  node_t *parent = parent_node(node);
  if (parent == nullptr)
    return -1;
  std::vector<Fl_Widget *> siblings = current_children(parent);
  for (size_t i = 0; i < siblings.size(); i++)
    if (siblings[i] == node->widget)
      return static_cast<gint>(i);
  return -1;
}

void add_states(AtkStateSet *set, const node_t *node) {
  if (node->kind == kind_t::app)
    return;
  if (node->kind == kind_t::line) {
    bool there = node->line <= list_size(node->list);
    if (!there) {
      atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
      return;
    }
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    if (node->list->widget != nullptr && widget_showing(node->list->widget)) {
      atk_state_set_add_state(set, ATK_STATE_VISIBLE);
      atk_state_set_add_state(set, ATK_STATE_SHOWING);
    }
    return;
  }
  if (node->kind == kind_t::note) {
    if (note_shown(node->list)) {
      atk_state_set_add_state(set, ATK_STATE_VISIBLE);
      atk_state_set_add_state(set, ATK_STATE_SHOWING);
    }
    return;
  }
  Fl_Widget *w = node->widget;
  if (w == nullptr) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return;
  }
  if (widget_showing(w)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  bool usable = widget_usable(w);
  if (usable) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  AtkRole role = role_of(w);
  if (usable && w->visible_focus() != 0 && role != ATK_ROLE_LABEL && role != ATK_ROLE_PANEL &&
      role != ATK_ROLE_PROGRESS_BAR && !is_top_window(w))
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (Fl::focus() == w)
    atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (is_top_window(w) && window_active(w))
    atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  if (role == ATK_ROLE_LIST)
    atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
  if (role == ATK_ROLE_LABEL && as<Fl_Help_View>(*w) != nullptr)
    atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  if (role == ATK_ROLE_CHECK_BOX && as<Fl_Button>(*w)->value() != 0)
    atk_state_set_add_state(set, ATK_STATE_CHECKED);
  if (role == ATK_ROLE_ALERT)
    atk_state_set_add_state(set, ATK_STATE_MODAL);
}

// A pane is labelled by its text and an alert described by its message: a
// screen reader reads them with the pane or the alert, and not a second
// time among the labels no relation claims.
AtkRelationSet *ref_relation_set(AtkObject *acc) {
  AtkRelationSet *set = atk_relation_set_new();
  node_t *node = node_of(acc);
  Fl_Widget *w = node->kind == kind_t::widget ? node->widget : nullptr;
  Fl_Widget *parent = w != nullptr ? w->parent() : nullptr;
  if (w == nullptr)
    return set;
  if (pane_text(w) != nullptr)
    atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABELLED_BY,
                                          node_for(pane_text(w))->acc);
  else if (parent != nullptr && pane_text(parent) == w)
    atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABEL_FOR, node_for(parent)->acc);
  else if (role_of(w) == ATK_ROLE_ALERT)
    for (Fl_Widget *child : children_of(w)) {
      if (role_of(child) == ATK_ROLE_LABEL)
        atk_relation_set_add_relation_by_type(set, ATK_RELATION_DESCRIBED_BY, node_for(child)->acc);
    }
  else if (parent != nullptr && role_of(parent) == ATK_ROLE_ALERT && role_of(w) == ATK_ROLE_LABEL)
    atk_relation_set_add_relation_by_type(set, ATK_RELATION_DESCRIPTION_FOR, node_for(parent)->acc);
  return set;
}

AtkStateSet *ref_state_set(AtkObject *acc) {
  AtkStateSet *set = atk_state_set_new();
  add_states(set, node_of(acc));
  return set;
}

AtkAttributeSet *add_attribute(AtkAttributeSet *set, const char *name, const char *value) {
  auto *attribute = static_cast<AtkAttribute *>(g_malloc(sizeof(AtkAttribute)));
  attribute->name = g_strdup(name);
  attribute->value = g_strdup(value);
  return g_slist_prepend(set, attribute);
}

AtkAttributeSet *get_attributes(AtkObject *acc) {
  node_t *node = node_of(acc);
  AtkAttributeSet *set = add_attribute(nullptr, "toolkit", "FLTK");
  // New lines of a list are news: a screen reader may read them as they come.
  if (node->kind == kind_t::widget && node->widget != nullptr &&
      role_of(node->widget) == ATK_ROLE_LIST) {
    set = add_attribute(set, "live", "polite");
    set = add_attribute(set, "container-live", "polite");
  }
  return set;
}

void accessible_class_init(gpointer klass, gpointer) {
  auto *object_class = static_cast<AtkObjectClass *>(klass);
  object_class->get_name = get_name;
  object_class->get_description = get_description;
  object_class->get_parent = get_parent;
  object_class->get_n_children = get_n_children;
  object_class->ref_child = ref_child;
  object_class->get_index_in_parent = get_index_in_parent;
  object_class->ref_state_set = ref_state_set;
  object_class->ref_relation_set = ref_relation_set;
  object_class->get_attributes = get_attributes;
}

// ---- component: where a widget is, and taking the focus

void get_extents(AtkComponent *component, gint *x, gint *y, gint *width, gint *height,
                 AtkCoordType coords) {
  node_t *node = node_of(ATK_OBJECT(component));
  if (node->kind == kind_t::line || node->kind == kind_t::note)
    node = node->list;
  Fl_Widget *w = node->kind == kind_t::widget ? node->widget : nullptr;
  if (w == nullptr) {
    *x = *y = *width = *height = -1;
    return;
  }
  int left = 0, top = 0;
  Fl_Widget *outer = w;
  if (!is_top_window(w)) {
    left = w->x();
    top = w->y();
    // A widget's place is relative to its window; a subwindow's to its own.
    for (Fl_Window *win = w->window(); win != nullptr && !is_top_window(win); win = win->window()) {
      left += win->x();
      top += win->y();
    }
    outer = w->top_window();
  }
  if (coords == ATK_XY_SCREEN && outer != nullptr) {
    left += outer->x();
    top += outer->y();
  }
  *x = left;
  *y = top;
  *width = w->w();
  *height = w->h();
}

gboolean grab_focus(AtkComponent *component) {
  node_t *node = node_of(ATK_OBJECT(component));
  // take_focus() looks at the widget's own flags only: a button of a hidden
  // pane would take the keys.
  Fl_Widget *w = node->kind == kind_t::widget ? node->widget : nullptr;
  return w != nullptr && widget_usable(w) && w->take_focus() != 0 ? TRUE : FALSE;
}

void component_init(gpointer iface, gpointer) {
  auto *component = static_cast<AtkComponentIface *>(iface);
  component->get_extents = get_extents;
  component->grab_focus = grab_focus;
}

// ---- action: a click, as the mouse would give it

void press(void *data) {
  auto *node = static_cast<node_t *>(data);
  Fl_Widget *w = node->widget;
  if (w == nullptr || !widget_usable(w))
    return;
  if (role_of(w) == ATK_ROLE_CHECK_BOX)
    as<Fl_Button>(*w)->value(as<Fl_Button>(*w)->value() == 0 ? 1 : 0);
  w->do_callback();
}

gboolean do_action(AtkAction *action, gint index) {
  node_t *node = node_of(ATK_OBJECT(action));
  Fl_Widget *w = node->widget;
  if (index != 0 || w == nullptr || !widget_usable(w))
    return FALSE;
  // A button's callback may run a whole removal: the bus gets its answer
  // first, and the press comes from the event loop as a click would.
  Fl::add_timeout(0.0, press, node);
  return TRUE;
}

gint get_n_actions(AtkAction *) {
  return 1;
}

const gchar *action_name(AtkAction *, gint index) {
  return index == 0 ? "click" : nullptr;
}

void action_init(gpointer iface, gpointer) {
  auto *action = static_cast<AtkActionIface *>(iface);
  action->do_action = do_action;
  action->get_n_actions = get_n_actions;
  action->get_name = action_name;
  action->get_localized_name = action_name;
}

// ---- value: the progress bar

Fl_Progress *progress_of(AtkValue *value) {
  node_t *node = node_of(ATK_OBJECT(value));
  return node->widget != nullptr ? as<Fl_Progress>(*node->widget) : nullptr;
}

double progress_value(AtkValue *value) {
  Fl_Progress *bar = progress_of(value);
  return bar != nullptr ? static_cast<double>(bar->value()) : 0.0;
}

void set_double(GValue *value, double number) {
  *value = G_VALUE_INIT;
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, number);
}

void get_current_value(AtkValue *value, GValue *out) {
  set_double(out, progress_value(value));
}

void get_maximum_value(AtkValue *value, GValue *out) {
  Fl_Progress *bar = progress_of(value);
  set_double(out, bar != nullptr ? static_cast<double>(bar->maximum()) : 100.0);
}

void get_minimum_value(AtkValue *value, GValue *out) {
  Fl_Progress *bar = progress_of(value);
  set_double(out, bar != nullptr ? static_cast<double>(bar->minimum()) : 0.0);
}

void get_value_and_text(AtkValue *value, gdouble *number, gchar **text) {
  *number = progress_value(value);
  if (text != nullptr)
    *text = nullptr;
}

AtkRange *get_range(AtkValue *value) {
  Fl_Progress *bar = progress_of(value);
  if (bar == nullptr)
    return atk_range_new(0, 100, nullptr);
  return atk_range_new(static_cast<double>(bar->minimum()), static_cast<double>(bar->maximum()),
                       nullptr);
}

void value_init(gpointer iface, gpointer) {
  auto *value = static_cast<AtkValueIface *>(iface);
  value->get_current_value = get_current_value;
  value->get_maximum_value = get_maximum_value;
  value->get_minimum_value = get_minimum_value;
  value->get_value_and_text = get_value_and_text;
  value->get_range = get_range;
}

// ---- hyperlink: a link's address is its tooltip

node_t *link_node(AtkHyperlink *link) {
  return reinterpret_cast<TuvHyperlink *>(link)->node;
}

gchar *link_uri(AtkHyperlink *link, gint index) {
  Fl_Widget *w = link_node(link)->widget;
  if (index != 0 || w == nullptr || w->tooltip() == nullptr)
    return g_strdup("");
  return g_strdup(w->tooltip());
}

AtkObject *link_object(AtkHyperlink *link, gint index) {
  return index == 0 ? link_node(link)->acc : nullptr;
}

gint link_anchors(AtkHyperlink *) {
  return 1;
}

gboolean link_valid(AtkHyperlink *link) {
  return link_node(link)->widget != nullptr ? TRUE : FALSE;
}

gint link_index(AtkHyperlink *) {
  return 0;
}

void hyperlink_class_init(gpointer klass, gpointer) {
  auto *link = static_cast<AtkHyperlinkClass *>(klass);
  link->get_uri = link_uri;
  link->get_object = link_object;
  link->get_n_anchors = link_anchors;
  link->is_valid = link_valid;
  link->get_start_index = link_index;
  link->get_end_index = link_index;
}

GType hyperlink_type() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(AtkHyperlinkClass);
    info.class_init = hyperlink_class_init;
    info.instance_size = sizeof(TuvHyperlink);
    type = g_type_register_static(ATK_TYPE_HYPERLINK, "TuvHyperlink", &info, GTypeFlags(0));
  }
  return type;
}

AtkHyperlink *get_hyperlink(AtkHyperlinkImpl *impl) {
  node_t *node = node_of(ATK_OBJECT(impl));
  if (node->link == nullptr) {
    node->link = ATK_HYPERLINK(g_object_new(hyperlink_type(), nullptr));
    reinterpret_cast<TuvHyperlink *>(node->link)->node = node;
  }
  return ATK_HYPERLINK(g_object_ref(node->link));
}

void hyperlink_impl_init(gpointer iface, gpointer) {
  static_cast<AtkHyperlinkImplIface *>(iface)->get_hyperlink = get_hyperlink;
}

void window_init(gpointer, gpointer) {}

// ---- types: one for each set of interfaces a widget needs

GType define_type(GType parent, const char *name, GClassInitFunc class_init) {
  GTypeInfo info{};
  info.class_size = sizeof(AtkObjectClass);
  info.class_init = class_init;
  info.instance_size = sizeof(TuvAccessible);
  return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

void add_interface(GType type, GType iface, GInterfaceInitFunc init) {
  GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(type, iface, &info);
}

struct types_t {
  GType plain, button, link, progress, window;
};

const types_t &types() {
  static types_t t = [] {
    types_t made{};
    made.plain = define_type(ATK_TYPE_OBJECT, "TuvAccessible", accessible_class_init);
    add_interface(made.plain, ATK_TYPE_COMPONENT, component_init);
    made.button = define_type(made.plain, "TuvButton", nullptr);
    add_interface(made.button, ATK_TYPE_ACTION, action_init);
    made.link = define_type(made.button, "TuvLink", nullptr);
    add_interface(made.link, ATK_TYPE_HYPERLINK_IMPL, hyperlink_impl_init);
    made.progress = define_type(made.plain, "TuvProgress", nullptr);
    add_interface(made.progress, ATK_TYPE_VALUE, value_init);
    made.window = define_type(made.plain, "TuvWindow", nullptr);
    add_interface(made.window, ATK_TYPE_WINDOW, window_init);
    return made;
  }();
  return t;
}

GType type_for(AtkRole role) {
  switch (role) {
  case ATK_ROLE_PUSH_BUTTON:
  case ATK_ROLE_CHECK_BOX:
    return types().button;
  case ATK_ROLE_LINK:
    return types().link;
  case ATK_ROLE_PROGRESS_BAR:
    return types().progress;
  case ATK_ROLE_FRAME:
  case ATK_ROLE_ALERT:
  case ATK_ROLE_DIALOG:
    return types().window;
  default:
    return types().plain;
  }
}

// What the next comparison starts from: the state as it is now.
void take_snapshot(node_t *node) {
  Fl_Widget *w = node->widget;
  node->name = widget_name(w);
  node->description = widget_description(w);
  node->showing = widget_showing(w);
  node->sensitive = widget_usable(w);
  node->active = is_top_window(w) && window_active(w);
  if (auto *bar = as<Fl_Progress>(*w))
    node->value = static_cast<double>(bar->value());
  node->children = children_of(w);
  node->lines = list_size(node);
  node->last_line = list_line(node, node->lines);
}

node_t *node_for(Fl_Widget *w) {
  if (w == nullptr)
    return nullptr;
  auto it = nodes.find(w);
  if (it != nodes.end())
    return it->second;
  auto *node = new node_t;
  node->widget = w;
  AtkRole role = role_of(w);
  node->acc = ATK_OBJECT(g_object_new(type_for(role), nullptr));
  reinterpret_cast<TuvAccessible *>(node->acc)->node = node;
  node->acc->role = role;
  node->acc->layer = is_top_window(w) ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
  nodes[w] = node;
  Fl::watch_widget_pointer(node->widget);
  take_snapshot(node);
  // A window is news to the sync that first sees it, shown and active as
  // it may already be: an alert is read when it is reported so.
  if (is_top_window(w))
    node->showing = node->active = false;
  return node;
}

// A line object lives as long as anyone holds it: the list, or the bridge
// for a call or an event.
void free_line(gpointer data, GObject *) {
  delete static_cast<node_t *>(data);
}

void drop_oldest_line(node_t *list) {
  auto oldest = std::min_element(
      list->line_nodes.begin(), list->line_nodes.end(),
      [](const auto &a, const auto &b) { return a.second->used < b.second->used; });
  AtkObject *acc = oldest->second->acc;
  list->line_nodes.erase(oldest);
  g_object_unref(acc);
}

// An object that is part of a widget's (a list's line, a bar's note), not a
// widget of its own.
node_t *part_node(node_t *owner, kind_t kind, AtkRole role) {
  auto *part = new node_t;
  part->kind = kind;
  part->list = owner;
  part->acc = ATK_OBJECT(g_object_new(types().plain, nullptr));
  reinterpret_cast<TuvAccessible *>(part->acc)->node = part;
  part->acc->role = role;
  part->acc->layer = ATK_LAYER_WIDGET;
  return part;
}

node_t *line_node(node_t *list, int index) {
  node_t *&line = list->line_nodes[index];
  if (line == nullptr) {
    line = part_node(list, kind_t::line, ATK_ROLE_LIST_ITEM);
    line->line = index + 1;
    g_object_weak_ref(G_OBJECT(line->acc), free_line, line);
  }
  node_t *made = line;
  made->used = ++line_clock;
  if (list->line_nodes.size() > kept_lines)
    drop_oldest_line(list);
  return made;
}

// A bar's note, made with the bar's first change: a notification, which a
// screen reader reads when it shows, so it is shown anew for each step.
node_t *note_node(node_t *bar) {
  if (bar->note == nullptr)
    bar->note = part_node(bar, kind_t::note, ATK_ROLE_NOTIFICATION);
  return bar->note;
}

// ---------------------------------------------------------------- changes

void emit_children_changed(node_t *parent, const char *how, int index, AtkObject *child) {
  g_signal_emit_by_name(parent->acc, how, static_cast<guint>(index), child);
}

// Every old child leaves and every new one comes, in order: the children of
// a widget change rarely, and then wholesale.
void sync_children(node_t *node, const std::vector<Fl_Widget *> &now) {
  if (now == node->children)
    return;
  std::vector<Fl_Widget *> before = node->children;
  node->children = now;
  for (size_t i = before.size(); i-- > 0;) {
    auto it = nodes.find(before[i]);
    if (it != nodes.end())
      emit_children_changed(node, "children-changed::remove", static_cast<int>(i), it->second->acc);
  }
  for (size_t i = 0; i < now.size(); i++)
    emit_children_changed(node, "children-changed::add", static_cast<int>(i),
                          node_for(now[i])->acc);
}

// New lines: one event for the newest, at most once per call; a line that
// was replaced (an unfinished one) counts as new.
void sync_lines(node_t *node) {
  int size = list_size(node);
  std::string last = list_line(node, size);
  if (size == node->lines && last == node->last_line)
    return;
  if (size < node->lines && node->lines > 0)
    emit_children_changed(node, "children-changed::remove", node->lines - 1,
                          line_node(node, node->lines - 1)->acc);
  node->lines = size;
  node->last_line = last;
  if (size > 0)
    emit_children_changed(node, "children-changed::add", size - 1, line_node(node, size - 1)->acc);
}

void notify_state(node_t *node, bool &was, bool now, std::initializer_list<AtkStateType> states) {
  if (was == now)
    return;
  was = now;
  for (AtkStateType state : states)
    atk_object_notify_state_change(node->acc, state, now ? TRUE : FALSE);
}

void notify_text(node_t *node, std::string &was, const std::string &now, const char *property) {
  if (was == now)
    return;
  was = now;
  g_object_notify(G_OBJECT(node->acc), property);
}

void sync_window(node_t *node, bool was_showing, bool was_active) {
  if (node->showing != was_showing)
    g_signal_emit_by_name(node->acc, node->showing ? "create" : "destroy");
  if (node->active != was_active)
    g_signal_emit_by_name(node->acc, node->active ? "activate" : "deactivate");
}

// Shown once for each new step, never for a repaint of the same one.
void sync_note(node_t *bar) {
  node_t *note = note_node(bar);
  bool shown = note_shown(bar);
  std::string text = note_text(bar);
  if (shown == note->showing && (!shown || text == note->name))
    return;
  if (note->showing)
    atk_object_notify_state_change(note->acc, ATK_STATE_SHOWING, FALSE);
  note->showing = shown;
  note->name = text;
  if (shown)
    atk_object_notify_state_change(note->acc, ATK_STATE_SHOWING, TRUE);
}

void sync_node(node_t *node) {
  Fl_Widget *w = node->widget;
  bool was_showing = node->showing, was_active = node->active;
  notify_state(node, node->showing, widget_showing(w), {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
  notify_state(node, node->sensitive, widget_usable(w), {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE});
  if (is_top_window(w)) {
    notify_state(node, node->active, window_active(w), {ATK_STATE_ACTIVE});
    sync_window(node, was_showing, was_active);
  }
  notify_text(node, node->name, widget_name(w), "accessible-name");
  notify_text(node, node->description, widget_description(w), "accessible-description");
  if (auto *bar = as<Fl_Progress>(*w)) {
    double value = static_cast<double>(bar->value());
    if (value != node->value) {
      node->value = value;
      g_object_notify(G_OBJECT(node->acc), "accessible-value");
    }
    sync_note(node);
  }
  if (role_of(w) == ATK_ROLE_LIST)
    sync_lines(node);
  else
    sync_children(node, children_of(w));
}

void sync_focus() {
  Fl_Widget *focus = Fl::focus();
  if (focus == reported_focus)
    return;
  auto it = nodes.find(reported_focus);
  if (reported_focus != nullptr && it != nodes.end() && it->second->widget != nullptr)
    atk_object_notify_state_change(it->second->acc, ATK_STATE_FOCUSED, FALSE);
  reported_focus = focus;
  if (focus != nullptr && exposed(focus))
    atk_object_notify_state_change(node_for(focus)->acc, ATK_STATE_FOCUSED, TRUE);
}

// Deleted widgets' objects are told so once and kept: the bus may still
// hold their names.
void drop_deleted() {
  for (auto it = nodes.begin(); it != nodes.end();) {
    if (it->second->widget != nullptr) {
      ++it;
      continue;
    }
    atk_object_notify_state_change(it->second->acc, ATK_STATE_DEFUNCT, TRUE);
    gone_nodes.push_back(it->second);
    if (reported_focus == it->first)
      reported_focus = nullptr;
    it = nodes.erase(it);
  }
}

} // namespace

AtkObject *a11y_root() {
  if (app_node == nullptr) {
    app_node = new node_t;
    app_node->kind = kind_t::app;
    app_node->acc = ATK_OBJECT(g_object_new(types().plain, nullptr));
    reinterpret_cast<TuvAccessible *>(app_node->acc)->node = app_node;
    app_node->acc->role = ATK_ROLE_APPLICATION;
  }
  return app_node->acc;
}

void a11y_sync() {
  if (app_node == nullptr)
    return;
  drop_deleted();
  std::vector<Fl_Window *> windows = top_windows();
  sync_children(app_node, std::vector<Fl_Widget *>(windows.begin(), windows.end()));
  // Snapshot first: a sync may make objects for new children.
  std::vector<node_t *> live;
  live.reserve(nodes.size());
  for (auto &entry : nodes)
    live.push_back(entry.second);
  for (node_t *node : live)
    sync_node(node);
  sync_focus();
}

AtkObject *a11y_find(bool (*match)(AtkObject *, const void *), const void *data) {
  if (app_node == nullptr)
    return nullptr;
  if (match(app_node->acc, data))
    return app_node->acc;
  for (const auto &entry : nodes) {
    if (match(entry.second->acc, data))
      return entry.second->acc;
    for (const auto &line : entry.second->line_nodes)
      if (match(line.second->acc, data))
        return line.second->acc;
  }
  for (node_t *node : gone_nodes)
    if (match(node->acc, data))
      return node->acc;
  return nullptr;
}

void a11y_report_again() {
  for (const auto &entry : nodes)
    if (is_top_window(entry.first))
      entry.second->showing = entry.second->active = false;
  reported_focus = nullptr;
}

void a11y_bound_lists(bool bounded) {
  lists_bounded = bounded;
}
