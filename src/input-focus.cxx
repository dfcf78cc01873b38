// The keyboard for a window that appears on an X server without a window manager.
#include "input-focus.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

namespace {

// A window manager that follows the desktop's conventions names its own
// window on the root window; without one nobody hands out the input focus.
bool wm_running() {
  Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  int got = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data);
  bool found = got == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr)
    XFree(data);
  return found;
}

bool viewable(Window xid) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(fl_display, xid, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

} // namespace

void focus_without_wm(Fl_Window *window) {
  if (window->shown() == 0 || wm_running())
    return;
  Window xid = fl_xid(window);
  // The server refuses the focus to a window that is not yet on screen;
  // without a window manager the map is the server's at once.
  for (int tries = 0; tries < 100 && !viewable(xid); tries++)
    Fl::wait(0.05);
  if (viewable(xid))
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
}
