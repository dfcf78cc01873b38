// X11 helper for the end-to-end tests, which run under a bare Xvfb with no real
// window manager.
//
//   xprobe watch        print "ready", then one line per top-level window
//                       mapped on the screen: "map", its id, WM_CLASS's
//                       class part and WM_NAME, separated by tabs; and
//                       "unmap" and the id when one is taken down again
//   xprobe close ID     ask window ID to close, the way a window manager does
//   xprobe wm           announce an EWMH window manager on the screen (see
//                       wm()), print "ready" and stay until the server goes
//
// "watch" exists because polling with xdotool can miss a window that is
// mapped and gone between two polls; a SubstructureNotify selection on the
// root window sees every one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int ignore_errors(Display *, XErrorEvent *) {
  return 0;
}

std::string text_property(Display *dpy, Window win, const char *name) {
  Atom prop = XInternAtom(dpy, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, win, prop, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 8)
      out.assign(reinterpret_cast<char *>(data), count);
    XFree(data);
  }
  return out;
}

// WM_CLASS holds "instance\0class\0"; the class part is what FLTK's xclass sets.
std::string wm_class(Display *dpy, Window win) {
  std::string both = text_property(dpy, win, "WM_CLASS");
  size_t nul = both.find('\0');
  if (nul == std::string::npos)
    return both;
  std::string cls = both.substr(nul + 1);
  if (!cls.empty() && cls.back() == '\0')
    cls.pop_back();
  return cls;
}

// Keeps each record on one line with four tab-separated fields.
std::string flat(std::string s) {
  for (char &c : s)
    if (c == '\t' || c == '\n' || c == '\0')
      c = ' ';
  return s;
}

// Takes the events of the root window's children, and says so once the
// server has it. Windows may be gone by the time they are looked at.
void listen_on_root(Display *dpy) {
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSetErrorHandler(ignore_errors);
  XSync(dpy, False);
  std::printf("ready\n");
  std::fflush(stdout);
}

int watch(Display *dpy) {
  Window root = DefaultRootWindow(dpy);
  listen_on_root(dpy);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == UnmapNotify && ev.xunmap.event == root) {
      std::printf("unmap\t0x%lx\n", static_cast<unsigned long>(ev.xunmap.window));
      std::fflush(stdout);
    }
    if (ev.type != MapNotify || ev.xmap.event != root)
      continue;
    Window w = ev.xmap.window;
    std::printf("map\t0x%lx\t%s\t%s\n", static_cast<unsigned long>(w),
                flat(wm_class(dpy, w)).c_str(), flat(text_property(dpy, w, "WM_NAME")).c_str());
    std::fflush(stdout);
  }
}

// Desktops run an EWMH window manager, and FLTK behaves differently without
// one: Fl::focus() then maps a window that was never shown. This is the part
// of such a manager that clients look at: the _NET_SUPPORTING_WM_CHECK
// window, set on the root window and on itself, and _NET_SUPPORTED. It also
// does what it announces, giving the focus on _NET_ACTIVE_WINDOW requests.
int wm(Display *dpy) {
  Window root = DefaultRootWindow(dpy);
  Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
  Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  Atom wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Window self = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
  auto set_check = [&](Window on) {
    XChangeProperty(dpy, on, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&self), 1);
  };
  set_check(self);
  const char name[] = "xprobe";
  XChangeProperty(dpy, self, wm_name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(name), sizeof name - 1);
  set_check(root);
  Atom list[] = {check, active};
  XChangeProperty(dpy, root, supported, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(list), 2);
  // Requests to a manager are client messages sent to the root window.
  listen_on_root(dpy);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == ClientMessage && ev.xclient.message_type == active) {
      XRaiseWindow(dpy, ev.xclient.window);
      XSetInputFocus(dpy, ev.xclient.window, RevertToPointerRoot, CurrentTime);
      XFlush(dpy);
    }
  }
}

int close_window(Display *dpy, const char *id) {
  char *end = nullptr;
  Window win = static_cast<Window>(std::strtoul(id, &end, 0));
  if (!end || *end || !win) {
    std::fprintf(stderr, "xprobe: bad window id '%s'\n", id);
    return 2;
  }
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);

  // A window manager sends the message only to clients that announced the
  // protocol (others it kills), so a window without it fails the request.
  Atom *list = nullptr;
  int n = 0;
  bool found = false;
  if (XGetWMProtocols(dpy, win, &list, &n)) {
    for (int i = 0; i < n; i++)
      if (list[i] == del)
        found = true;
    XFree(list);
  }
  if (!found) {
    std::fprintf(stderr, "xprobe: window %s does not take WM_DELETE_WINDOW\n", id);
    return 1;
  }
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(del);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, win, False, NoEventMask, &ev);
  XSync(dpy, False);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  // Runs a program with an empty argument vector, which no shell can do.
  if (argc == 3 && std::strcmp(argv[1], "exec0") == 0) {
    char *no_args[] = {nullptr};
    execve(argv[2], no_args, environ);
    std::perror("xprobe: execve");
    return 127;
  }
  bool is_watch = argc == 2 && std::strcmp(argv[1], "watch") == 0;
  bool is_wm = argc == 2 && std::strcmp(argv[1], "wm") == 0;
  bool is_close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  if (!is_watch && !is_wm && !is_close) {
    std::fprintf(
        stderr,
        "usage: xprobe watch | xprobe wm | xprobe close WINDOW-ID | xprobe exec0 PROGRAM\n");
    return 2;
  }
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 2;
  }
  int rc = is_watch ? watch(dpy) : is_wm ? wm(dpy) : close_window(dpy, argv[2]);
  XCloseDisplay(dpy);
  return rc;
}
