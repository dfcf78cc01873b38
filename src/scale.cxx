// The desktop's scale. The toolkit draws in device pixels and knows no scale of
// its own, so a window built at the design's size is scaled here once, before it
// is shown: geometry, label and text sizes, the size range and the pictures.
#include "scale-art.h"
#include "text-list.h"
#include "tuv.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <X11/Xresource.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

double Scale = 1;
// The last step the build renders the pictures for (TUV_SCALE_STEPS).
const double max_scale = 3;

// The toolkit keeps a window's size range private and has no reader for it;
// an explicit instantiation may name a private member, and hands it out here.
template <class Tag, typename Tag::type Member> struct expose {
  friend typename Tag::type member(Tag) { return Member; }
};
#define TUV_WINDOW_FIELD(field, T)                                                                 \
  struct field##_tag {                                                                             \
    using type = T Fl_Window::*;                                                                   \
    friend type member(field##_tag);                                                               \
  };                                                                                               \
  template struct expose<field##_tag, &Fl_Window::field>
TUV_WINDOW_FIELD(minw, int);
TUV_WINDOW_FIELD(minh, int);
TUV_WINDOW_FIELD(maxw, int);
TUV_WINDOW_FIELD(maxh, int);
TUV_WINDOW_FIELD(dw, int);
TUV_WINDOW_FIELD(dh, int);
TUV_WINDOW_FIELD(aspect, int);
TUV_WINDOW_FIELD(size_range_set, uchar);
#undef TUV_WINDOW_FIELD

double parse_number(const char *text) {
  double value = 0;
  if (text == nullptr)
    return 0;
  const char *end = text + strlen(text);
  while (text < end && (*text == ' ' || *text == '\t'))
    text++;
  auto [rest, err] = std::from_chars(text, end, value);
  if (err != std::errc() || !std::isfinite(value))
    return 0;
  for (; rest < end; rest++)
    if (*rest != ' ' && *rest != '\t')
      return 0;
  return value;
}

// The Xft.dpi resource in RESOURCES (the text of RESOURCE_MANAGER), 0 when absent.
double xft_dpi(const char *resources) {
  if (resources == nullptr)
    return 0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr)
    return 0;
  char *type = nullptr;
  XrmValue value{};
  double dpi = 0;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) != 0 && value.addr != nullptr)
    dpi = parse_number(std::string(value.addr, value.size > 0 ? value.size - 1 : 0).c_str());
  XrmDestroyDatabase(db);
  return dpi;
}

// Edges are scaled, not sizes, so that widgets that meet still meet.
int edge(int v) {
  return static_cast<int>(std::lround(v * Scale));
}

void scale_size_range(Fl_Window *window) {
  if (window->*member(size_range_set_tag()) == 0)
    return;
  window->size_range(scaled(window->*member(minw_tag())), scaled(window->*member(minh_tag())),
                     scaled(window->*member(maxw_tag())), scaled(window->*member(maxh_tag())),
                     scaled(window->*member(dw_tag())), scaled(window->*member(dh_tag())),
                     window->*member(aspect_tag()));
}

// Widgets whose children are parts they lay out themselves (scrollbars, an
// input and its button): they are resized as a whole.
bool lays_out_own_parts(Fl_Widget *w) {
  return dynamic_cast<Fl_Browser_ *>(w) != nullptr || dynamic_cast<Fl_Help_View *>(w) != nullptr ||
         dynamic_cast<Fl_Text_Display *>(w) != nullptr ||
         dynamic_cast<Fl_Input_Choice *>(w) != nullptr || dynamic_cast<Fl_Spinner *>(w) != nullptr;
}

// Fl_Browser's own textsize, not its base's, measures its lines again.
void scale_text(Fl_Widget *w) {
  if (auto *b = dynamic_cast<Fl_Browser *>(w)) {
    b->textsize(scaled(b->textsize()));
  } else if (auto *bb = dynamic_cast<Fl_Browser_ *>(w)) {
    bb->textsize(scaled(bb->textsize()));
  } else if (auto *h = dynamic_cast<Fl_Help_View *>(w)) {
    h->textsize(scaled(h->textsize()));
    h->scrollbar_size(scaled(h->scrollbar_size()));
  } else if (auto *i = dynamic_cast<Fl_Input_ *>(w)) {
    i->textsize(scaled(i->textsize()));
  } else if (auto *t = dynamic_cast<Fl_Text_Display *>(w)) {
    t->textsize(scaled(t->textsize()));
  } else if (auto *c = dynamic_cast<Fl_Input_Choice *>(w)) {
    c->textsize(scaled(c->textsize()));
  } else if (auto *s = dynamic_cast<Fl_Spinner *>(w)) {
    s->textsize(scaled(s->textsize()));
  }
  if (auto *bb = dynamic_cast<Fl_Browser_ *>(w))
    bb->scrollbar_size(scaled(bb->scrollbar_size()));
}

const Fl_RGB_Image *decoded(unsigned index) {
  static std::map<unsigned, std::unique_ptr<Fl_PNG_Image>> images;
  std::unique_ptr<Fl_PNG_Image> &image = images[index];
  if (!image) {
    const scaled_art_t &art = scaled_art[index];
    image = std::make_unique<Fl_PNG_Image>(art.name, art.png, static_cast<int>(art.length));
  }
  return image->fail() == 0 ? image.get() : nullptr;
}

bool same_pixels(const Fl_Image *a, const Fl_Image *b) {
  if (a->w() != b->w() || a->h() != b->h() || a->d() != b->d() || a->count() != 1 ||
      b->count() != 1 || a->d() == 0 || a->ld() != 0 || b->ld() != 0)
    return false;
  return memcmp(a->data()[0], b->data()[0], static_cast<size_t>(a->w()) * a->h() * a->d()) == 0;
}

// The build's render of the design picture with IMAGE's pixels at the scale;
// a picture the build does not know is enlarged (smoothly) instead.
Fl_Image *picture_at_scale(Fl_Image *image) {
  static std::map<std::pair<const Fl_Image *, double>, Fl_Image *> done;
  auto known = done.find({image, Scale});
  if (known != done.end())
    return known->second;
  Fl_Image *result = nullptr;
  for (unsigned i = 0; i < scaled_art_count && result == nullptr; i++) {
    const Fl_RGB_Image *original = scaled_art[i].percent == 100 ? decoded(i) : nullptr;
    if (original != nullptr && same_pixels(original, image))
      result = scaled_art_image(scaled_art[i].name);
  }
  if (result == nullptr) {
    Fl_RGB_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
    result = image->copy(scaled(image->w()), scaled(image->h()));
  }
  done[{image, Scale}] = result;
  return result;
}

// From a text's left edge to where its text begins, in the toolkit's fixed
// pixels: a help view's margin, or a box's frame and the room before a label
// it draws inside at its left. Nothing for other widgets.
int text_inset(const Fl_Widget &w) {
  if (dynamic_cast<const Fl_Help_View *>(&w) != nullptr)
    return 4;
  Fl_Align align = w.align();
  // A label given later (a summary filled after the inventory) too.
  if (dynamic_cast<const Fl_Box *>(&w) != nullptr && (align & FL_ALIGN_INSIDE) != 0 &&
      (align & FL_ALIGN_LEFT) != 0)
    return Fl::box_dx(w.box()) + 3;
  return 0;
}

void scale_widget(Fl_Widget *w) {
  bool top = w->parent() == nullptr;
  // The text's column scales, not the edge: texts the design puts on one
  // column stay on it at every scale.
  int inset = top ? 0 : text_inset(*w);
  int x = top ? w->x() : edge(w->x() + inset) - inset;
  int y = top ? w->y() : edge(w->y());
  int width = top ? edge(w->w()) : edge(w->x() + w->w()) - x;
  int height = top ? edge(w->h()) : edge(w->y() + w->h()) - y;
  w->labelsize(scaled(w->labelsize()));
  if (w->image() != nullptr)
    w->image(picture_at_scale(w->image()));
  if (w->deimage() != nullptr)
    w->deimage(picture_at_scale(w->deimage()));
  if (Fl_Window *window = w->as_window())
    scale_size_range(window);
  Fl_Group *group = w->as_group();
  if (group == nullptr || lays_out_own_parts(w)) {
    scale_text(w);
    w->resize(x, y, width, height);
    // Its rows grew by a rounded factor, not quite the scale: cut the list
    // to whole rows again, so that its last one is not cut in half.
    if (auto *list = dynamic_cast<TextList *>(w))
      fit_rows(list, height);
    return;
  }
  // Not the group's own resize: that would move and stretch the children,
  // which are scaled one by one instead.
  group->Fl_Widget::resize(x, y, width, height);
  for (int i = 0; i < group->children(); i++)
    scale_widget(group->child(i));
  group->init_sizes();
}

// The largest work area of the screens: a window scaled beyond it could not
// be seen whole, and a fixed window cannot be made smaller.
void screen_size(int &width, int &height) {
  width = height = 0;
  for (int n = 0; n < Fl::screen_count(); n++) {
    int x = 0, y = 0, w = 0, h = 0;
    Fl::screen_work_area(x, y, w, h, n);
    width = std::max(width, w);
    height = std::max(height, h);
  }
}

} // namespace

double desktop_scale(const char *resources, const char *gdk_scale) {
  double scale = std::max(xft_dpi(resources) / 96, parse_number(gdk_scale));
  scale = std::round(scale * 4) / 4;
  return std::clamp(scale, 1.0, max_scale);
}

double fit_scale(double scale, int width, int height, int screen_width, int screen_height) {
  while (scale > 1 &&
         (std::lround(width * scale) > screen_width || std::lround(height * scale) > screen_height))
    scale -= 0.25;
  return std::max(scale, 1.0);
}

void set_scale(double scale) {
  Scale = scale;
}

double ui_scale() {
  return Scale;
}

int scaled(int v) {
  return edge(v);
}

Fl_RGB_Image *scaled_art_image(const char *name) {
  int percent = static_cast<int>(std::lround(Scale * 100));
  for (unsigned i = 0; i < scaled_art_count; i++) {
    const scaled_art_t &art = scaled_art[i];
    if (art.percent == percent && strcmp(art.name, name) == 0) {
      auto *image = new Fl_PNG_Image(art.name, art.png, static_cast<int>(art.length));
      if (image->fail() == 0)
        return image;
      delete image;
    }
  }
  return nullptr;
}

void scale_tree(Fl_Widget *w) {
  if (Scale != 1)
    scale_widget(w);
}

void follow_desktop_scale(Fl_Window *window) {
  fl_open_display();
  int width = 0, height = 0;
  screen_size(width, height);
  double scale = desktop_scale(XResourceManagerString(fl_display), getenv("GDK_SCALE"));
  set_scale(fit_scale(scale, window->w(), window->h(), width, height));
  if (Scale == 1)
    return;
  Fl::scrollbar_size(scaled(Fl::scrollbar_size()));
  Fl_Tooltip::size(scaled(Fl_Tooltip::size()));
  scale_tree(window);
}

std::vector<Fl_RGB_Image *> scaled_icons(const int *sizes, int count) {
  std::vector<Fl_RGB_Image *> icons;
  for (int i = 0; i < count && Scale != 1; i++) {
    // One of the design's own sizes is there already.
    if (std::find(sizes, sizes + count, scaled(sizes[i])) != sizes + count)
      continue;
    std::string name = "icon" + std::to_string(sizes[i]);
    if (Fl_RGB_Image *icon = scaled_art_image(name.c_str()))
      icons.push_back(icon);
  }
  return icons;
}
