// Checking and activating the window of another instance of the program.
#include "raise-window.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <unistd.h>

const char window_class[] = "Tarvel for Linux";

namespace {

// The window id comes from a file and the window may be gone by now: an
// error about it is an answer, not the toolkit's business.
bool x_failed = false;
int note_x_error(Display *, XErrorEvent *) {
  x_failed = true;
  return 0;
}

// Whether the window manager lists W among its clients; false with no
// window manager.
bool managed_window(Display *d, Window w, bool &managed) {
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  managed = XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32;
  bool listed = false;
  if (managed) {
    const auto *ids = reinterpret_cast<const unsigned long *>(data);
    for (unsigned long i = 0; i < count && !listed; i++)
      listed = ids[i] == w;
  }
  if (data != nullptr)
    XFree(data);
  return listed;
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

bool has_our_class(Display *d, Window w) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint) == 0)
    return false;
  bool ours = hint.res_class != nullptr && strcmp(hint.res_class, window_class) == 0;
  if (hint.res_name != nullptr)
    XFree(hint.res_name);
  if (hint.res_class != nullptr)
    XFree(hint.res_class);
  return ours;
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

bool raise_window(Window window, pid_t pid) {
  if (window == None || pid <= 0)
    return false;
  fl_open_display();
  Display *d = fl_display;
  XSync(d, False);
  x_failed = false;
  XErrorHandler toolkit = XSetErrorHandler(note_x_error);
  bool ours = has_our_class(d, window) && has_pid(d, window, pid);
  bool managed = false;
  bool listed = ours && managed_window(d, window, managed);
  XSync(d, False);
  ours = ours && !x_failed;
  if (ours && listed)
    activate(d, window);
  else if (ours && !managed)
    XRaiseWindow(d, window);
  XSync(d, False);
  ours = ours && !x_failed && (listed || !managed);
  XSetErrorHandler(toolkit);
  return ours;
}

void mark_window_pid(Window window) {
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(fl_display, window, XInternAtom(fl_display, "_NET_WM_PID", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
}
