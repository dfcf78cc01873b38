// Runs the real program on an X server the way a user would and times what
// the user sees, from X events rather than by polling, so that watching
// costs the program nothing.
//
//   xdrive startup -- PROG [ARG]...
//       start PROG; print map_ms (its window is mapped) and visible_ms (its
//       first drawing reached the screen), both from the fork; then close
//       the window as a window manager would.
//   xdrive remove [--details] -- PROG [ARG]...
//       start PROG, wait for its window to be drawn, click Remove (and at
//       once "Show Details"), and print bell_ms (the beep that ends every
//       removal) and shown_ms (the next drawing after it: the final pane on
//       screen), both from the click; then click OK.
//
// The main window is found with or without a window manager: one that
// reparents maps it inside its frame, where the root never sees the map, so
// every new top-level window is watched itself. Drawings count only inside
// the main window's area, not the frame's.
//
// Both print status=N, PROG's exit status. XDRIVE_BUTTONS holds the
// window-relative middles of Remove, Show Details and OK, "RX RY DX DY OX OY"
// (bench/run passes those of tests/e2e/lib.sh).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char main_title[] = "Tarvel for Linux";

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

[[noreturn]] void die(const char *what) {
  std::fprintf(stderr, "xdrive: %s\n", what);
  std::exit(2);
}

int ignore_errors(Display *, XErrorEvent *) {
  return 0;
}

struct session_t {
  Display *dpy = nullptr;
  Window root = 0;
  // The main window's area on the screen, once it is mapped.
  int x = 0, y = 0, w = 0, h = 0;
  Damage damage = 0;
  int damage_event = 0;
  int xkb_event = 0;
  pid_t child = -1;
  int status = -1;
  bool exited = false;
};

std::string window_name(Display *dpy, Window win) {
  char *name = nullptr;
  std::string out;
  if (XFetchName(dpy, win, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

bool reap(session_t &s, int options) {
  if (s.exited)
    return true;
  int status = 0;
  pid_t r = waitpid(s.child, &status, options);
  if (r == s.child) {
    s.exited = true;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return s.exited;
}

// The next X event, or false once deadline (ms) has passed or the program
// has ended. Blocks in select(), never spins.
bool next_event(session_t &s, XEvent &ev, double deadline) {
  for (;;) {
    if (XPending(s.dpy)) {
      XNextEvent(s.dpy, &ev);
      return true;
    }
    if (reap(s, WNOHANG))
      return false;
    double left = deadline - now_ms();
    if (left <= 0)
      return false;
    // Wake now and then to notice a program that ended without a window.
    double wait = left < 100 ? left : 100;
    timeval tv{0, static_cast<suseconds_t>(wait * 1000)};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(s.dpy), &fds);
    if (select(ConnectionNumber(s.dpy) + 1, &fds, nullptr, nullptr, &tv) < 0 && errno != EINTR)
      die("select failed");
  }
}

// A drawing that touches the main window's area.
bool is_damage(const session_t &s, const XEvent &ev) {
  if (ev.type != s.damage_event + XDamageNotify)
    return false;
  const auto *d = reinterpret_cast<const XDamageNotifyEvent *>(&ev);
  return d->area.x < s.x + s.w && s.x < d->area.x + d->area.width && d->area.y < s.y + s.h &&
         s.y < d->area.y + d->area.height;
}

bool is_bell(const session_t &s, const XEvent &ev) {
  if (ev.type != s.xkb_event)
    return false;
  const auto *xkb = reinterpret_cast<const XkbEvent *>(&ev);
  return xkb->any.xkb_type == XkbBellNotify;
}

// Damage on the root window covers every window on the screen; tracking it
// from before the program starts leaves no window to race with. Raw
// rectangles, because a level that needs the region cleared loses drawings
// that land between an event and the clearing.
void open_session(session_t &s) {
  s.dpy = XOpenDisplay(nullptr);
  if (!s.dpy)
    die("cannot open display");
  XSetErrorHandler(ignore_errors);
  s.root = DefaultRootWindow(s.dpy);
  int error_base = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(s.dpy, &s.damage_event, &error_base))
    die("no DAMAGE extension");
  int opcode = 0;
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  if (!XkbQueryExtension(s.dpy, &opcode, &s.xkb_event, &error_base, &major, &minor))
    die("no XKEYBOARD extension");
  int event_base = 0;
  if (!XTestQueryExtension(s.dpy, &event_base, &error_base, &major, &minor))
    die("no XTEST extension");
  XkbSelectEvents(s.dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSelectInput(s.dpy, s.root, SubstructureNotifyMask);
  s.damage = XDamageCreate(s.dpy, s.root, XDamageReportRawRectangles);
  XSync(s.dpy, False);
}

void start_program(session_t &s, char **argv) {
  s.child = fork();
  if (s.child < 0)
    die("fork failed");
  if (s.child == 0) {
    close(ConnectionNumber(s.dpy));
    execvp(argv[0], argv);
    std::fprintf(stderr, "xdrive: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
}

// Whether win is the main window, mapped; if so its area is noted.
bool main_mapped(session_t &s, Window win) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(s.dpy, win, &wa) || wa.map_state == IsUnmapped ||
      window_name(s.dpy, win) != main_title)
    return false;
  Window child = 0;
  XTranslateCoordinates(s.dpy, win, s.root, 0, 0, &s.x, &s.y, &child);
  s.w = wa.width;
  s.h = wa.height;
  return true;
}

// A new top-level window: its own map events from now on. It may have been
// mapped before the selection took, so it is looked at once too.
bool watch_new(session_t &s, Window win) {
  XSelectInput(s.dpy, win, StructureNotifyMask);
  XSync(s.dpy, False);
  return main_mapped(s, win);
}

// Waits for the main window's map and for the next drawing in it.
Window wait_visible(session_t &s, double t0, double &map_ms, double &visible_ms) {
  XEvent ev;
  Window win = 0;
  double deadline = now_ms() + 120000;
  while (next_event(s, ev, deadline)) {
    if (win) {
      if (is_damage(s, ev)) {
        visible_ms = now_ms() - t0;
        return win;
      }
      continue;
    }
    Window seen = 0;
    if (ev.type == CreateNotify && ev.xcreatewindow.parent == s.root &&
        watch_new(s, ev.xcreatewindow.window))
      seen = ev.xcreatewindow.window;
    else if (ev.type == MapNotify && main_mapped(s, ev.xmap.window))
      seen = ev.xmap.window;
    if (seen) {
      map_ms = now_ms() - t0;
      win = seen;
    }
  }
  die(s.exited ? "the program ended before its window showed" : "no window in time");
}

void click(session_t &s, Window win, const int at[2]) {
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(s.dpy, win, s.root, at[0], at[1], &x, &y, &child);
  XTestFakeMotionEvent(s.dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(s.dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(s.dpy, 1, False, CurrentTime);
  XSync(s.dpy, False);
}

void close_request(session_t &s, Window win) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(s.dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(s.dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(s.dpy, win, False, NoEventMask, &ev);
  XSync(s.dpy, False);
}

void finish(session_t &s) {
  double deadline = now_ms() + 60000;
  XEvent ev;
  while (next_event(s, ev, deadline)) {
  }
  if (!reap(s, WNOHANG)) {
    kill(s.child, SIGTERM);
    reap(s, 0);
    die("the program did not end");
  }
  std::printf("status=%d\n", s.status);
}

int startup(char **argv) {
  session_t s;
  open_session(s);
  double t0 = now_ms();
  start_program(s, argv);
  double map_ms = 0, visible_ms = 0;
  Window win = wait_visible(s, t0, map_ms, visible_ms);
  std::printf("map_ms=%.3f\nvisible_ms=%.3f\n", map_ms, visible_ms);
  close_request(s, win);
  finish(s);
  return 0;
}

int removal(char **argv, bool details) {
  int at[6];
  const char *buttons = std::getenv("XDRIVE_BUTTONS");
  if (buttons == nullptr || std::sscanf(buttons, "%d %d %d %d %d %d", &at[0], &at[1], &at[2],
                                        &at[3], &at[4], &at[5]) != 6)
    die("XDRIVE_BUTTONS does not hold six numbers");
  const int *remove_at = at, *details_at = at + 2, *ok_at = at + 4;
  session_t s;
  open_session(s);
  start_program(s, argv);
  double map_ms = 0, visible_ms = 0;
  Window win = wait_visible(s, now_ms(), map_ms, visible_ms);
  double t0 = now_ms();
  click(s, win, remove_at);
  if (details)
    click(s, win, details_at);
  XEvent ev;
  double bell_ms = -1;
  double deadline = now_ms() + 1800000;
  while (next_event(s, ev, deadline)) {
    if (is_bell(s, ev) && bell_ms < 0) {
      bell_ms = now_ms() - t0;
    } else if (is_damage(s, ev) && bell_ms >= 0) {
      break;
    }
  }
  if (bell_ms < 0 || s.exited)
    die("the removal did not come to an end");
  std::printf("bell_ms=%.3f\nshown_ms=%.3f\n", bell_ms, now_ms() - t0);
  click(s, win, ok_at);
  finish(s);
  return 0;
}

void usage() {
  die("usage: xdrive startup -- PROG [ARG]... | xdrive remove [--details] -- PROG [ARG]...");
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    usage();
  bool details = false;
  int i = 2;
  if (std::strcmp(argv[1], "remove") == 0 && std::strcmp(argv[i], "--details") == 0) {
    details = true;
    i++;
  }
  if (i >= argc - 1 || std::strcmp(argv[i], "--") != 0)
    usage();
  char **prog = argv + i + 1;
  if (std::strcmp(argv[1], "startup") == 0)
    return startup(prog);
  if (std::strcmp(argv[1], "remove") == 0)
    return removal(prog, details);
  usage();
}
