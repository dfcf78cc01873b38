// X11 helper for the end-to-end tests.
//
//   xprobe watch        print "ready", then one line per top-level window
//                       mapped on the screen: "map", its id, WM_CLASS's
//                       class part, WM_NAME and the number of 32-bit values
//                       in _NET_WM_ICON, as they are when it is mapped,
//                       separated by tabs; and
//                       "unmap" and the id when one is taken down again
//   xprobe close ID     ask window ID to close, the way a window manager does
//   xprobe wm-close ID  ask the window manager to close window ID, the way a
//                       taskbar or pager does (_NET_CLOSE_WINDOW)
//   xprobe click ID X Y / xprobe key ID KEYSYM
//                       press button 1 at X, Y of window ID / press and release
//                       the key, as events sent to the window: a compositor
//                       without input devices gives XTEST nothing to drive.
//                       Each goes where the server would put it, to the
//                       innermost window at that point (for a key, the
//                       window's middle, as the pointer gives the focus)
//   xprobe owned SELECTION
//                       status 0 while some client owns SELECTION, 1 if none
//   xprobe exec0 PROGRAM
//                       run PROGRAM with an empty argument vector
//   xprobe pty PROGRAM [ARG]...
//                       run PROGRAM in a session of its own whose controlling
//                       terminal is a new pseudo-terminal that nobody types
//                       into (a terminal window left alone); the terminal
//                       stays open while PROGRAM runs
//
// "watch" exists because polling with xdotool can miss a window that is
// mapped and gone between two polls; a SubstructureNotify selection on the
// root window sees every one. Under a window manager the root window's
// children are its frames, so the client window inside is reported.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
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

// The icons' length in 32-bit values: width, height and pixels of each.
unsigned long icon_values(Display *dpy, Window win) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(dpy, win, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1L << 20, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    count = 0;
  if (data)
    XFree(data);
  return format == 32 ? count : 0;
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

// The window that carries WM_CLASS: TOP itself, or, when TOP is a window
// manager's frame, the client window somewhere inside it.
Window client_of(Display *dpy, Window top) {
  if (!text_property(dpy, top, "WM_CLASS").empty())
    return top;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(dpy, top, &root, &parent, &kids, &count)) {
    for (unsigned int i = 0; i < count && !found; i++)
      found = client_of(dpy, kids[i]);
    if (kids)
      XFree(kids);
  }
  return found;
}

int watch(Display *dpy) {
  Window root = DefaultRootWindow(dpy);
  listen_on_root(dpy);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == UnmapNotify && ev.xunmap.event == root) {
      Window client = client_of(dpy, ev.xunmap.window);
      std::printf("unmap\t0x%lx\n", static_cast<unsigned long>(client ? client : ev.xunmap.window));
      std::fflush(stdout);
    }
    if (ev.type != MapNotify || ev.xmap.event != root)
      continue;
    Window w = client_of(dpy, ev.xmap.window);
    if (!w)
      w = ev.xmap.window;
    std::printf("map\t0x%lx\t%s\t%s\t%lu\n", static_cast<unsigned long>(w),
                flat(wm_class(dpy, w)).c_str(), flat(text_property(dpy, w, "WM_NAME")).c_str(),
                icon_values(dpy, w));
    std::fflush(stdout);
  }
}

Window window_arg(const char *id) {
  char *end = nullptr;
  Window win = static_cast<Window>(std::strtoul(id, &end, 0));
  if (!end || *end || !win)
    std::fprintf(stderr, "xprobe: bad window id '%s'\n", id);
  return end && !*end ? win : 0;
}

XEvent client_message(Window win, Atom type, long first) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = first;
  ev.xclient.data.l[1] = CurrentTime;
  return ev;
}

// VIA_WM: the request goes to the window manager, which closes the window
// as its own close button does; otherwise the message such a manager sends.
int close_window(Display *dpy, const char *id, bool via_wm) {
  Window win = window_arg(id);
  if (!win)
    return 2;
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
  if (via_wm) {
    // Source 2: a pager or taskbar, which a manager obeys without question.
    XEvent ev = client_message(win, XInternAtom(dpy, "_NET_CLOSE_WINDOW", False), CurrentTime);
    ev.xclient.data.l[1] = 2;
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    XEvent ev =
        client_message(win, XInternAtom(dpy, "WM_PROTOCOLS", False), static_cast<long>(del));
    XSendEvent(dpy, win, False, NoEventMask, &ev);
  }
  XSync(dpy, False);
  return 0;
}

// The innermost window at X, Y of WIN, and the point in it.
Window innermost(Display *dpy, Window win, int &x, int &y) {
  for (;;) {
    Window child = 0;
    Window below = 0;
    int cx = 0;
    int cy = 0;
    if (!XTranslateCoordinates(dpy, win, win, x, y, &cx, &cy, &child) || !child)
      return win;
    XTranslateCoordinates(dpy, win, child, x, y, &cx, &cy, &below);
    win = child;
    x = cx;
    y = cy;
  }
}

// Fills what a server puts into a key or button event at X, Y of WIN.
template <typename Event> void aim(Display *dpy, Window win, int x, int y, Event &ev) {
  Window child = 0;
  win = innermost(dpy, win, x, y);
  ev.display = dpy;
  ev.window = win;
  ev.root = DefaultRootWindow(dpy);
  ev.time = CurrentTime;
  ev.x = x;
  ev.y = y;
  XTranslateCoordinates(dpy, win, ev.root, x, y, &ev.x_root, &ev.y_root, &child);
  ev.same_screen = True;
}

int click(Display *dpy, const char *id, int x, int y) {
  Window win = window_arg(id);
  if (!win)
    return 2;
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  aim(dpy, win, x, y, ev.xbutton);
  ev.xbutton.button = Button1;
  for (int type : {ButtonPress, ButtonRelease}) {
    ev.xbutton.type = type;
    ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(dpy, ev.xbutton.window, True,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
  }
  XSync(dpy, False);
  return 0;
}

int key(Display *dpy, const char *id, const char *name) {
  Window win = window_arg(id);
  KeySym sym = XStringToKeysym(name);
  if (!win || sym == NoSymbol || XKeysymToKeycode(dpy, sym) == 0) {
    std::fprintf(stderr, "xprobe: cannot send key '%s'\n", name);
    return 2;
  }
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  XWindowAttributes at;
  if (!XGetWindowAttributes(dpy, win, &at))
    return 2;
  aim(dpy, win, at.width / 2, at.height / 2, ev.xkey);
  ev.xkey.keycode = XKeysymToKeycode(dpy, sym);
  for (int type : {KeyPress, KeyRelease}) {
    ev.xkey.type = type;
    XSendEvent(dpy, ev.xkey.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  XSync(dpy, False);
  return 0;
}

// The terminal's master side is kept by a grandchild, so that PROGRAM (this
// process after exec) has no child of ours; it lets go once PROGRAM is gone.
int pty(char **program) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char *slave =
      master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  if (slave == nullptr) {
    std::perror("xprobe: pseudo-terminal");
    return 127;
  }
  std::string slave_path = slave;
  pid_t self = getpid();
  pid_t child = fork();
  if (child == 0) {
    if (fork() != 0)
      _exit(0);
    while (kill(self, 0) == 0 || errno == EPERM)
      usleep(100000);
    _exit(0);
  }
  if (child < 0 || waitpid(child, nullptr, 0) != child || setsid() < 0) {
    std::perror("xprobe: session");
    return 127;
  }
  // The first terminal a session leader opens becomes its controlling one.
  int fd = open(slave_path.c_str(), O_RDWR);
  if (fd < 0) {
    std::perror("xprobe: open terminal");
    return 127;
  }
  close(fd);
  close(master);
  execvp(program[0], program);
  std::perror("xprobe: execvp");
  return 127;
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
  if (argc >= 3 && std::strcmp(argv[1], "pty") == 0)
    return pty(argv + 2);
  std::string verb = argc >= 2 ? argv[1] : "";
  bool known = (argc == 2 && verb == "watch") ||
               (argc == 3 && (verb == "close" || verb == "wm-close" || verb == "owned")) ||
               (argc == 4 && verb == "key") || (argc == 5 && verb == "click");
  if (!known) {
    std::fprintf(stderr, "usage: xprobe watch | xprobe close|wm-close WINDOW-ID |\n"
                         "       xprobe click WINDOW-ID X Y | xprobe key WINDOW-ID KEYSYM |\n"
                         "       xprobe owned SELECTION |\n"
                         "       xprobe exec0 PROGRAM | xprobe pty PROGRAM [ARG]...\n");
    return 2;
  }
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 2;
  }
  int rc = 0;
  if (verb == "watch")
    rc = watch(dpy);
  else if (verb == "key")
    rc = key(dpy, argv[2], argv[3]);
  else if (verb == "owned")
    rc = XGetSelectionOwner(dpy, XInternAtom(dpy, argv[2], False)) != None ? 0 : 1;
  else if (verb == "click")
    rc = click(dpy, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else
    rc = close_window(dpy, argv[2], verb == "wm-close");
  XCloseDisplay(dpy);
  return rc;
}
