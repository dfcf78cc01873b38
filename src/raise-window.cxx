// Finding and activating the window of another instance of the program.
#include "raise-window.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <unistd.h>
#include <vector>

namespace {

// The windows of a list property of the root window (the window manager's
// list of its clients), or the root's children when there is none.
std::vector<Window> top_level_windows(Display *d, bool &managed) {
  std::vector<Window> windows;
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  managed = XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32;
  if (managed) {
    const auto *ids = reinterpret_cast<const unsigned long *>(data);
    windows.assign(ids, ids + count);
  }
  if (data != nullptr)
    XFree(data);
  if (managed)
    return windows;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
    windows.assign(children, children + n);
    XFree(children);
  }
  return windows;
}

bool has_pid(Display *d, Window w, pid_t pid) {
  Atom property = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  bool same = XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                 &after, &data) == Success &&
              type == XA_CARDINAL && format == 32 && count == 1 &&
              *reinterpret_cast<const unsigned long *>(data) == static_cast<unsigned long>(pid);
  if (data != nullptr)
    XFree(data);
  return same;
}

// As a pager asks it (source 2): the window manager does not take it for a
// window pushing itself forward.
void activate(Display *d, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

} // namespace

bool raise_window_of(pid_t pid) {
  fl_open_display();
  Display *d = fl_display;
  bool managed = false;
  for (Window w : top_level_windows(d, managed)) {
    if (!has_pid(d, w, pid))
      continue;
    if (managed)
      activate(d, w);
    else
      XRaiseWindow(d, w);
    XFlush(d);
    return true;
  }
  return false;
}

void mark_window_pid(Window window) {
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(fl_display, window, XInternAtom(fl_display, "_NET_WM_PID", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
}
