#include "text-list.h"

#include "clipboard-handoff.h"

#include "tuv.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace {

// The toolkit's sunken frames draw their lower and right edges in a light
// grey that vanishes on the panes' white: a list looked open there.
void closed_frame(int x, int y, int w, int h, Fl_Color c) {
  fl_rectf(x + 1, y + 1, w - 2, h - 2, Fl::box_color(c));
  fl_color(Fl::box_color(FL_DARK3));
  fl_rect(x, y, w, h);
}

} // namespace

Fl_Boxtype list_frame() {
  static const Fl_Boxtype frame = [] {
    Fl::set_boxtype(FL_FREE_BOXTYPE, closed_frame, 1, 1, 2, 2);
    return FL_FREE_BOXTYPE;
  }();
  return frame;
}

TextList::TextList(int X, int Y, int W, int H, const char *L) : Fl_Browser(X, Y, W, H, L) {}

// The codes as the toolkit's browser reads them: "@." ends them, "@@" shows
// one "@", the sizes and colours take a number.
const char *shown_text(const char *entry, char format_char) {
  const char *s = entry;
  while (s[0] == format_char) {
    char code = s[1];
    if (code == '\0' || code == format_char)
      return s + 1;
    s += 2;
    if (code == '.')
      return s;
    if (strchr("BCFS", code) != nullptr) {
      char *end = nullptr;
      strtol(s, &end, 10);
      s = end;
    }
  }
  return s;
}

namespace {

// Every line of a list is as tall as its font: a bold heading and a blank
// line too.
int row_height(const Fl_Browser *list) {
  fl_font(list->textfont(), list->textsize());
  return std::max(fl_height(), 1);
}

} // namespace

int rows_height(const Fl_Browser *list, int rows) {
  return Fl::box_dh(list->box()) + rows * row_height(list);
}

int rows_in(const Fl_Browser *list, int height) {
  return std::max(height - Fl::box_dh(list->box()), 0) / row_height(list);
}

void fit_rows(Fl_Browser *list, int height) {
  list->size(list->w(), rows_height(list, rows_in(list, height)));
}

namespace {

// Added to the toolkit's 3 pixels: the text 7 pixels from the frame's line
// at the design's size, and as far at any scale.
int text_pad() {
  return scaled(7) - 4;
}

} // namespace

void TextList::item_draw(void *item, int X, int Y, int W, int H) const {
  Fl_Browser::item_draw(item, X + text_pad(), Y, W - text_pad(), H);
}

int TextList::item_width(void *item) const {
  return Fl_Browser::item_width(item) + text_pad();
}

void TextList::select_all() {
  for (int line = 1; line <= size(); line++)
    select(line, 1);
}

std::string TextList::shown_lines(bool selected_only) const {
  std::string text;
  for (int line = 1; line <= size(); line++) {
    if (selected_only && selected(line) == 0)
      continue;
    const char *entry = this->text(line);
    text += shown_text(entry != nullptr ? entry : "", format_char());
    text += '\n';
  }
  return text;
}

void TextList::copy_lines(bool selected_only) const {
  copy_to_clipboard(shown_lines(selected_only));
}

namespace {

bool any_selected(const Fl_Browser *list) {
  for (int line = 1; line <= list->size(); line++)
    if (list->selected(line) != 0)
      return true;
  return false;
}

bool copy_all_chosen() {
  // Looked up when shown, as every text is.
  const Fl_Menu_Item items[] = {
      // TRANSLATORS: the right button's menu of a list: copies all its lines.
      // At the desktop's scale, as the window's own texts are.
      {gettext("Copy all"), 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, FL_HELVETICA,
       static_cast<Fl_Fontsize>(scaled(FL_NORMAL_SIZE)), FL_FOREGROUND_COLOR},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  };
  return items->popup(Fl::event_x(), Fl::event_y()) == &items[0];
}

} // namespace

int TextList::handle(int event) {
  if (event == FL_KEYBOARD && (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == FL_CTRL) {
    if (Fl::event_key() == 'a') {
      select_all();
      return 1;
    }
    if (Fl::event_key() == 'c') {
      copy_lines(any_selected(this));
      return 1;
    }
  }
  if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
    if (copy_all_chosen())
      copy_lines(false);
    return 1;
  }
  int used = Fl_Browser::handle(event);
  // The focus mark lies on the frame, which the list's own redraw of a
  // focus change leaves as it was: the mark goes only when the window draws
  // the list again, frame and all.
  if ((event == FL_FOCUS || event == FL_UNFOCUS) && window() != nullptr)
    window()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
  return used;
}

// On the frame, outside the lines: scrolling moves the lines' pixels, and a
// mark among them would move with them.
void TextList::draw() {
  Fl_Browser::draw();
  if (Fl::focus() != this || Fl::visible_focus() == 0)
    return;
  Fl_Boxtype frame = box() != FL_NO_BOX ? box() : FL_DOWN_BOX;
  fl_color(FL_SELECTION_COLOR);
  for (int i = 0; i < Fl::box_dx(frame); i++)
    fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
}
