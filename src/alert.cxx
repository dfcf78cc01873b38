// The program's alerts. The toolkit's own message box sizes itself to the
// longest line, whatever the screen, keeps its English button and draws at
// the toolkit's scale: a long path in German ran off a 1024 pixel screen,
// button and all. This one wraps its text, scales with the window and
// stays on the screen, centred over the window when there is one. It is a
// dialog of fixed size, so that window managers give it no minimise or
// maximise button.
#include "alert.h"

#include "input-focus.h"
#include "translation.h"
#include "tuv.h"
#include "tuvstring.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <libintl.h>
#include <memory>
#include <vector>

namespace {

// Characters, not bytes: a line of Cyrillic is as long as one of Latin.
size_t chars(const std::string &s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The byte where the first N characters of S end.
size_t byte_of_char(const std::string &s, size_t n) {
  size_t at = 0;
  for (size_t seen = 0; at < s.size(); at++) {
    if ((s[at] & 0xC0) != 0x80 && seen++ == n)
      break;
  }
  return at;
}

// A word too long for a line, in pieces that fit: after a slash where one
// lies within the line, else at the line's length.
std::vector<std::string> split_word(std::string word, size_t width) {
  std::vector<std::string> pieces;
  while (chars(word) > width) {
    size_t limit = byte_of_char(word, width);
    size_t slash = word.rfind('/', limit - 1);
    size_t cut = slash != std::string::npos && slash > 0 ? slash + 1 : limit;
    pieces.push_back(word.substr(0, cut));
    word.erase(0, cut);
  }
  pieces.push_back(word);
  return pieces;
}

void wrap_paragraph(const std::string &paragraph, size_t width, std::string &out) {
  std::string line;
  for (const std::string &word : split(paragraph, ' ')) {
    for (const std::string &piece : split_word(word, width)) {
      bool after_slash = !line.empty() && line.back() == '/';
      size_t joined = chars(line) + (line.empty() || after_slash ? 0 : 1) + chars(piece);
      if (!line.empty() && joined > width) {
        out += line + "\n";
        line.clear();
      } else if (!line.empty() && !after_slash) {
        line += " ";
      }
      line += piece;
    }
  }
  out += line;
}

const int margin = 15;
const int icon_size = 48;
// The window's text size for the message, its buttons' for the button.
const int font_size = 12;
const int button_font_size = 14;
const int button_w = 110;
const int button_h = 25;
// About 60 characters a line, as message boxes everywhere keep to.
const size_t line_chars = 60;

// The window the alert belongs over, or null at start-up.
Fl_Window *main_shown() {
  for (Fl_Window *w = Fl::first_window(); w != nullptr; w = Fl::next_window(w))
    if (w->visible() && !w->modal())
      return w;
  return nullptr;
}

void work_area(int &x, int &y, int &w, int &h) {
  Fl_Window *over = main_shown();
  int screen = over != nullptr ? Fl::screen_num(over->x(), over->y()) : 0;
  Fl::screen_work_area(x, y, w, h, screen);
}

// The text laid out for a box no wider than MAX_W pixels: fewer
// characters a line until it fits.
std::string fit_text(const std::string &text, int max_w, int &w, int &h) {
  for (size_t width = line_chars;; width -= 5) {
    std::string wrapped = wrap_text(text, width);
    w = 0;
    h = 0;
    fl_font(FL_HELVETICA, scaled(font_size));
    fl_measure(wrapped.c_str(), w, h, 0);
    if (w <= max_w || width <= 20)
      return wrapped;
  }
}

void close_alert(Fl_Widget *widget, void *chosen) {
  if (chosen != nullptr)
    *static_cast<bool *>(chosen) = true;
  widget->window()->hide();
}

// A button's width for LABEL: room for the label, and beside it the return
// key's sign, as wide as the button is high.
int button_width(const char *label, int bh, int m) {
  int label_w = 0, label_h = 0;
  fl_font(FL_HELVETICA, scaled(button_font_size));
  fl_measure(label, label_w, label_h, 0);
  return std::max(scaled(button_w), label_w + bh + 2 * m);
}

// The type is read by the window manager when the window is mapped: set
// under a server grab, before the manager can look, and transient for
// the main window so that it stays over it.
void show_as_dialog(Fl_Window *window, Fl_Window *over) {
  XGrabServer(fl_display);
  window->show();
  Window xid = fl_xid(window);
  Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&dialog), 1);
  if (over != nullptr && over->shown())
    XSetTransientForHint(fl_display, xid, fl_xid(over));
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

} // namespace

std::string wrap_text(const std::string &text, size_t width) {
  std::string out;
  bool first = true;
  for (const std::string &paragraph : split(text, '\n')) {
    if (!first)
      out += "\n";
    first = false;
    wrap_paragraph(paragraph, std::max<size_t>(width, 1), out);
  }
  return out;
}

bool literal_alert(const std::string &text, alert_sign kind, const char *action) {
  fl_open_display();
  int sx = 0, sy = 0, sw = 0, sh = 0;
  work_area(sx, sy, sw, sh);
  const int m = scaled(margin), icon = scaled(icon_size);
  int text_w = 0, text_h = 0;
  std::string label = literal_label(text);
  std::string shown = fit_text(label, sw - 4 * m - icon, text_w, text_h);
  int bh = scaled(button_h);
  // TRANSLATORS: the button that closes an alert.
  const char *close_label = gettext("Close");
  int bw = button_width(close_label, bh, m);
  int aw = action != nullptr ? button_width(action, bh, m) + m : 0;
  // The text is broken into lines already; a few pixels spare keep the
  // toolkit from breaking a line that measures to the last pixel.
  text_w += scaled(8);
  int w = std::min(std::max(m + icon + m + text_w + m, 2 * m + aw + bw), sw);
  int h = std::min(m + std::max(icon, text_h) + m + bh + m, sh);
  // TRANSLATORS: the window title, the suite's name; keep it as it is.
  Fl_Double_Window window(w, h, gettext("Tarvel for Linux"));
  Fl_Box sign(m, m, icon, icon);
  std::unique_ptr<Fl_RGB_Image> picture(
      scaled_art_image(kind == alert_sign::error ? "alert48" : "info48"));
  sign.image(picture.get());
  Fl_Box message(2 * m + icon, m, w - 3 * m - icon, h - 3 * m - bh);
  message.copy_label(shown.c_str());
  message.labelsize(scaled(font_size));
  message.align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  Fl_Return_Button close(w - m - bw, h - m - bh, bw, bh, close_label);
  close.labelsize(scaled(button_font_size));
  close.callback(close_alert);
  bool chosen = false;
  std::unique_ptr<Fl_Button> act;
  if (action != nullptr) {
    act = std::make_unique<Fl_Button>(w - m - bw - aw, h - m - bh, aw - m, bh, action);
    act->labelsize(scaled(button_font_size));
    act->callback(close_alert, &chosen);
  }
  window.end();
  window.set_modal();
  window.size_range(w, h, w, h);
  Fl_Window *over = main_shown();
  int x = over != nullptr ? over->x() + (over->w() - w) / 2 : sx + (sw - w) / 2;
  int y = over != nullptr ? over->y() + (over->h() - h) / 2 : sy + (sh - h) / 2;
  window.position(std::clamp(x, sx, sx + sw - w), std::clamp(y, sy, sy + sh - h));
  show_as_dialog(&window, over);
  close.take_focus();
  focus_without_wm(&window);
  while (window.shown())
    Fl::wait();
  return chosen;
}
