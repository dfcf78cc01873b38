#include "links.h"

#include "clipboard-handoff.h"

#include "tuv.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>
#include <libintl.h>

#include <list>
#include <string>

const char support_url[] = TUV_SUPPORT_URL;
const char forum_url[] = TUV_FORUM_URL;

namespace {

// The dialog's widgets; the dialog owns them, and it lives as long as the
// program.
Fl_Double_Window *dialog = nullptr;
Fl_Box *hint = nullptr;
Fl_Output *address_field = nullptr;
Fl_Button *copy_button = nullptr;
Fl_Button *close_button = nullptr;

// Where a copy of the address is wanted: a browser's address bar.
void copy_address() {
  copy_to_clipboard(address_field->value());
}

void copy_cb(Fl_Widget *, void *) {
  copy_address();
}

void close_cb(Fl_Widget *, void *) {
  dialog->hide();
}

void make_dialog() {
  const int w = 440, h = 130;
  dialog = new Fl_Double_Window(w, h);
  hint = new Fl_Box(10, 8, w - 20, 44);
  hint->label(
      // TRANSLATORS: above a web address in a small dialog.
      gettext("The address is on the clipboard: paste it into your web browser."));
  hint->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  address_field = new Fl_Output(10, 56, w - 20, 25);
  // TRANSLATORS: a button that puts the web address on the clipboard.
  copy_button = new Fl_Button(w - 240, 94, 110, 25, gettext("Copy"));
  copy_button->callback(copy_cb);
  close_button = new Fl_Return_Button(w - 120, 94, 110, 25, gettext("Close"));
  close_button->callback(close_cb);
  dialog->end();
  dialog->set_modal();
  // Made after the window was scaled: it follows the desktop's scale itself.
  scale_tree(dialog);
}

// Over the window the link is in, so that it is seen.
void place_over(const Fl_Window *parent) {
  if (parent == nullptr)
    return;
  dialog->position(parent->x() + (parent->w() - dialog->w()) / 2,
                   parent->y() + (parent->h() - dialog->h()) / 2);
}

void open_link(Fl_Widget *button, void *address) {
  if (dialog == nullptr)
    make_dialog();
  dialog->copy_label(button->label());
  address_field->value(static_cast<const char *>(address));
  copy_address();
  place_over(button->window());
  dialog->show();
  address_field->take_focus();
}

// A tooltip keeps the pointer it is given.
const char *tooltip_text(const char *address) {
  static std::list<std::string> texts;
  texts.push_back(literal_label(address));
  return texts.back().c_str();
}

} // namespace

void link_to(Fl_Button *button, const char *address) {
  button->callback(open_link, const_cast<char *>(address));
  button->tooltip(tooltip_text(address));
}

Fl_Window *link_dialog() {
  return dialog;
}
