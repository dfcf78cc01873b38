#include "focus-pane.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <vector>

FocusPane::FocusPane(int X, int Y, int W, int H, const char *L) : Fl_Group(X, Y, W, H, L) {}

namespace {

// The toolkit's own navigation stops at the end of a group inside the
// window, so the focus would stay on the pane's last control for good.
bool cycle_focus(const Fl_Group *pane, int step) {
  std::vector<Fl_Widget *> stops;
  int at = -1;
  for (int i = 0; i < pane->children(); i++) {
    Fl_Widget *child = pane->child(i);
    if (child->visible() == 0 || child->active() == 0 || child->visible_focus() == 0)
      continue;
    if (child->contains(Fl::focus()) != 0)
      at = static_cast<int>(stops.size());
    stops.push_back(child);
  }
  int count = static_cast<int>(stops.size());
  if (at < 0)
    at = step > 0 ? count - 1 : 0;
  for (int k = 1; k <= count; k++) {
    if (stops[static_cast<size_t>(((at + step * k) % count + count) % count)]->take_focus() != 0)
      return true;
  }
  return false;
}

// Return on a plain button of the pane; a toggle keeps Return for itself.
bool press_focused(const Fl_Group *pane) {
  auto *button = dynamic_cast<Fl_Button *>(Fl::focus());
  if (button == nullptr || button->parent() != pane || button->type() != FL_NORMAL_BUTTON ||
      button->active_r() == 0 || button->visible_r() == 0)
    return false;
  button->do_callback();
  return true;
}

} // namespace

int FocusPane::handle(int event) {
  if (event == FL_KEYBOARD && (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0) {
    int key = Fl::event_key();
    if (key == FL_Tab)
      return cycle_focus(this, Fl::event_state(FL_SHIFT) != 0 ? -1 : 1) ? 1 : 0;
    if ((key == FL_Enter || key == FL_KP_Enter) && press_focused(this))
      return 1;
  }
  return Fl_Group::handle(event);
}
