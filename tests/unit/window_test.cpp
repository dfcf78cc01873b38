// The wizard window as make_window builds it, driven through a real X server.

// First: the window's header brings in Xlib, whose macros (Bool, None, Status)
// break GoogleTest's own declarations.
#include <gtest/gtest.h>

#include "links.h"
#include "uninst-desktop.h"
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <libintl.h>
#include <locale.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

// Holds the process id of the run's owner. The children of exit tests inherit the environment,
// find it set and so do not take themselves for the owner.
const char *const kOwnerVar = "TUV_WINDOW_TEST_OWNER";

// An exit test's child ends itself with this status when the window let it
// live, so that "still running" never passes for the callbacks' status 0.
const int kStillRunning = 42;

// True in the process that owns the run while the tests execute: a callback's
// exit(0) there would otherwise look like a clean, successful finish.
bool RunInProgress = false;

// Runs as an atexit handler in the owner. It leaves through _Exit, because calling exit again from
// a handler is undefined, and status 3 makes the run fail where the callback's 0 would have
// passed.
void refuse_premature_exit() {
  if (RunInProgress) {
    std::fputs("window_test: the process ended in the middle of a test\n", stderr);
    std::_Exit(3);
  }
}

// Uses the X server in DISPLAY, or starts a private Xvfb when there is none.
class XServer : public ::testing::Environment {
public:
  void SetUp() override {
    // Exit tests re-run the binary instead of forking a process that shares
    // the X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the first process sets the variable and registers the handler. In an exit test's child
    // the handler is absent, so the status a callback exits with reaches the parent unchanged.
    if (std::getenv(kOwnerVar) == nullptr) {
      setenv(kOwnerVar, std::to_string(getpid()).c_str(), 1);
      owner_ = true;
      RunInProgress = true;
      std::atexit(refuse_premature_exit);
    }
    // start_xvfb sets DISPLAY in this process, so the children of exit tests inherit it and use
    // the same server instead of starting their own.
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      // A failed ASSERT in the helper only leaves the helper; this wrapper ends SetUp as well.
      ASSERT_NO_FATAL_FAILURE(start_xvfb());
    }
    // A connection of its own, apart from FLTK's, so the check window can be set up before FLTK
    // opens the display.
    wm_ = XOpenDisplay(nullptr);
    ASSERT_NE(wm_, nullptr) << "cannot open X display " << std::getenv("DISPLAY");
    if (owner_) {
      announce_window_manager();
    }
    fl_open_display();
  }

  // An exit test's child leaves through exit() without TearDown.
  ~XServer() override {
    // TearDown sets wm_ to null after closing it, so the connection is not closed twice.
    if (wm_ != nullptr)
      XCloseDisplay(wm_);
  }

  void TearDown() override {
    // Cleared first: from here on an exit is the normal end of the run and must keep its status.
    RunInProgress = false;
    if (wm_ != nullptr) {
      // This needs the connection still open. Closing it alone would destroy the check window but
      // leave the root's property naming it.
      withdraw_window_manager();
      XCloseDisplay(wm_);
      wm_ = nullptr;
    }
    if (xvfb_ > 0) {
      // FLTK's connection has to go before the server does, since Xlib ends the process when it
      // loses a server it is connected to.
      fl_close_display();
      kill(xvfb_, SIGTERM);
      // Collects the ended server so that it does not stay behind as a zombie.
      waitpid(xvfb_, nullptr, 0);
      xvfb_ = 0;
    }
  }

private:
  // Forks a child that becomes Xvfb and waits on a pipe for the display number it reports. On
  // success DISPLAY is set and xvfb_ holds the process for TearDown to stop.
  void start_xvfb() {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    xvfb_ = fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      // Take the server down with the test, even when the test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(ready[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      // The pipe was made without close-on-exec, so its write end stays open under the same number
      // in Xvfb, which is told that number as an argument.
      std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char *>(nullptr));
      // Reached only when Xvfb could not be started. _exit skips the atexit handlers copied from
      // the parent, refuse_premature_exit among them.
      _exit(127);
    }
    // With the parent's copy closed, Xvfb's death closes the last write end: the read then returns
    // 0 at once instead of waiting out the timeout.
    close(ready[1]);
    // Xvfb picks a free display and writes its number once it takes clients.
    std::string number;
    pollfd ready_in{ready[0], POLLIN, 0};
    char c;
    // Reads byte by byte up to the line feed, waiting at most 20 seconds for each. A server that
    // writes "5" and a line feed gives DISPLAY ":5"; a timeout or an early end leaves the number
    // empty or cut short.
    while (poll(&ready_in, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  // FLTK focuses a widget of an unshown window by showing the window unless an
  // EWMH window manager is announced, as on any desktop. A bare X server has
  // none, so the owning process announces one for the run: the check window
  // that FLTK looks for, named on the root and on itself.
  void announce_window_manager() {
    Window root = DefaultRootWindow(wm_);
    Window named = check_window_named_by(root);
    // The root's property alone may be a leftover of a manager that is gone. It counts only when
    // the window it names exists and names itself too.
    if (named != 0 && check_window_named_by(named) == named) {
      return;
    }
    // Never mapped, so nobody sees it; it exists to carry the property.
    check_window_ = XCreateSimpleWindow(wm_, root, 0, 0, 1, 1, 0, 0, 0);
    // Xlib takes format 32 data as an array of longs, and a Window is an unsigned long, so the
    // field's address can be passed as it is.
    for (Window holder : {check_window_, root}) {
      XChangeProperty(wm_, holder, check_atom(), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&check_window_), 1);
    }
    // FLTK asks over another connection, so the requests must have reached the server before SetUp
    // goes on.
    XSync(wm_, False);
  }

  void withdraw_window_manager() {
    if (check_window_ == 0) {
      return;
    }
    // Only a property that still names this window is removed; a window manager started meanwhile
    // may have put its own there.
    if (check_window_named_by(DefaultRootWindow(wm_)) == check_window_) {
      XDeleteProperty(wm_, DefaultRootWindow(wm_), check_atom());
    }
    XDestroyWindow(wm_, check_window_);
    XSync(wm_, False);
    check_window_ = 0;
  }

  Atom check_atom() { return XInternAtom(wm_, "_NET_SUPPORTING_WM_CHECK", False); }

  // 0 when the property is missing or its holder is gone.
  Window check_window_named_by(Window holder) {
    // Errors from earlier requests are delivered now, to the handler they belong to, before the
    // silent one takes over.
    XSync(wm_, False);
    // The holder may no longer exist, and Xlib's default handler would end the process on the
    // resulting BadWindow error.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(wm_, holder, check_atom(), 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &left, &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
      // Items of format 32 arrive as longs, which are 8 bytes on a 64-bit system, so the value is
      // read as an unsigned long and not as 32 bits.
      named = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
    }
    if (data != nullptr) {
      XFree(data);
    }
    // Any error still on its way has to arrive before the previous handler is put back.
    XSync(wm_, False);
    XSetErrorHandler(previous);
    return named;
  }

  bool owner_ = false;
  // Stays 0 when the run uses a server that was already there, and TearDown then stops none.
  pid_t xvfb_ = 0;
  Display *wm_ = nullptr;
  // 0 unless this process announced the window itself; withdraw_window_manager then has nothing to
  // undo.
  Window check_window_ = 0;
};

::testing::Environment *const kXServer = ::testing::AddGlobalTestEnvironment(new XServer);

// Lets the server and the toolkit catch up with what was sent.
void pump(double seconds = 0.2) {
  XSync(fl_display, False);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Fl::wait returns early when an event arrives, so the loop goes by the clock and not by a
  // number of rounds.
  while (std::chrono::steady_clock::now() < end) {
    Fl::wait(0.01);
  }
}

// Shows the window and returns true once the server reports it viewable, or false after 60
// seconds. Clicks, keys and pointer moves need this first, since they are addressed to the
// window's X id.
bool show_mapped(Fl_Window *window) {
  window->show();
  // Long: it ends as soon as the window is mapped, and a busy server is slow.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    Fl::wait(0.01);
    XWindowAttributes attributes;
    // The order matters: the X id is checked before it is used in a query, as 0 names no window.
    if (window->visible() && fl_xid(window) != 0 &&
        XGetWindowAttributes(fl_display, fl_xid(window), &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      // The window's first expose and focus events may still be on their way when the map state
      // changes.
      pump(0.1);
      return true;
    }
  }
  return false;
}

// A left click in the middle of a widget, as the server would deliver it.
void click(Fl_Widget *widget) {
  // FLTK counts a widget's x and y from its window, not from its group, so they serve directly as
  // the event's window coordinates. A button at x 100 and 80 wide is clicked at 140.
  Window xid = fl_xid(widget->window());
  int x = widget->x() + widget->w() / 2;
  int y = widget->y() + widget->h() / 2;
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // The event also carries the position on the screen, which depends on where the window was
  // placed, so the server is asked for it.
  XTranslateCoordinates(fl_display, xid, DefaultRootWindow(fl_display), x, y, &root_x, &root_y,
                        &child);
  XEvent event{};
  event.xbutton.type = ButtonPress;
  event.xbutton.display = fl_display;
  event.xbutton.window = xid;
  event.xbutton.root = DefaultRootWindow(fl_display);
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.x_root = root_x;
  event.xbutton.y_root = root_y;
  event.xbutton.button = Button1;
  event.xbutton.same_screen = True;
  XSendEvent(fl_display, xid, True, ButtonPressMask, &event);
  event.xbutton.type = ButtonRelease;
  // In X, state tells what was held just before the event: nothing at the press, button 1 at the
  // release.
  event.xbutton.state = Button1Mask;
  XSendEvent(fl_display, xid, True, ButtonReleaseMask, &event);
  pump();
}

// What a window manager sends when the user closes the window.
void request_close(Fl_Window *window) {
  // Sends the WM_DELETE_WINDOW message, so FLTK runs the window's callback as it does for a close
  // button. The window is not destroyed from outside.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = fl_display;
  event.xclient.window = fl_xid(window);
  event.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, the server delivers the event to the client that created the window.
  XSendEvent(fl_display, fl_xid(window), False, NoEventMask, &event);
  pump();
}

// Sends a press and a release with no modifier held. The event goes to the window, and FLTK passes
// it to the widget with the focus, so the result depends on which pane is showing.
void press_key(Fl_Window *window, KeySym key) {
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = fl_display;
  event.xkey.window = fl_xid(window);
  event.xkey.root = DefaultRootWindow(fl_display);
  event.xkey.time = CurrentTime;
  // X key events carry key codes, which depend on the server's keyboard map, so the symbol is
  // translated first.
  event.xkey.keycode = XKeysymToKeycode(fl_display, key);
  event.xkey.same_screen = True;
  XSendEvent(fl_display, fl_xid(window), True, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  XSendEvent(fl_display, fl_xid(window), True, KeyReleaseMask, &event);
  pump();
}

// Moves the server's real pointer, so the crossing events come from the server itself. With None
// as the source window the move is unconditional, and x and y count from the target window's
// corner.
void move_pointer(Fl_Window *window, int x, int y) {
  XWarpPointer(fl_display, None, fl_xid(window), 0, 0, 0, 0, x, y);
  pump();
}

// A copy of a cursor's size, hot spot and pixels, by which two cursors can be compared.
struct CursorPicture {
  int width = 0;
  int height = 0;
  int xhot = 0;
  int yhot = 0;
  std::vector<unsigned long> pixels;

  bool operator==(const CursorPicture &o) const {
    return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot &&
           pixels == o.pixels;
  }
  bool operator!=(const CursorPicture &o) const { return !(*this == o); }
};

// The cursor the server currently shows at the pointer.
CursorPicture pointer_cursor() {
  XSync(fl_display, False);
  CursorPicture shape;
  XFixesCursorImage *image = XFixesGetCursorImage(fl_display);
  // The picture returned then has width 0, which the tests rule out before they compare anything
  // with it.
  if (image == nullptr) {
    return shape;
  }
  shape.width = image->width;
  shape.height = image->height;
  shape.xhot = image->xhot;
  shape.yhot = image->yhot;
  // The pixels are copied because the image they belong to is freed below. The width is widened
  // first so that the product is computed in ptrdiff_t.
  shape.pixels.assign(image->pixels,
                      image->pixels + static_cast<ptrdiff_t>(image->width) * image->height);
  XFree(image);
  return shape;
}

// A GNU message catalog translating each key to "xx:" followed by the key.
void write_catalog(const std::string &path, std::vector<std::string> keys) {
  // The empty key is the catalog's header entry, whose value states the character set.
  keys.emplace_back();
  // The file has no hash table, so gettext finds a key by binary search, which needs the keys in
  // order.
  std::sort(keys.begin(), keys.end());
  // Labels repeat, "OK" for instance, and a key may stand in the catalog once only.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string> values(keys.size());
  std::transform(keys.begin(), keys.end(), values.begin(), [](const std::string &key) {
    return key.empty() ? "Content-Type: text/plain; charset=UTF-8\n" : "xx:" + key;
  });
  const auto count = static_cast<uint32_t>(keys.size());
  // Seven words make a 28-byte header, followed by two tables of 8 bytes per entry. With 2 entries
  // the keys' table starts at 28, the values' at 44 and the strings at 60, where the empty hash
  // table is also said to be.
  std::vector<uint32_t> words = {0x950412de, 0, count, 28, 28 + 8 * count, 0, 28 + 16 * count};
  std::string strings;
  uint32_t next = 28 + 16 * count;
  auto add = [&](const std::vector<std::string> &table) {
    for (const std::string &s : table) {
      // The length leaves out the closing NUL, although the NUL is written. The offset counts from
      // the start of the file.
      words.push_back(static_cast<uint32_t>(s.size()));
      words.push_back(next + static_cast<uint32_t>(strings.size()));
      strings += s;
      strings += '\0';
    }
  };
  // The header puts the keys' table first, so this order must stay. Entry n of one table belongs
  // to entry n of the other.
  add(keys);
  add(values);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(words.data()),
            static_cast<std::streamsize>(words.size() * sizeof(uint32_t)));
  out << strings;
}

// Builds a new window for each test. make_window also sets the global widget pointers the tests
// use, so these are valid between SetUp and TearDown only.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { window_ = make_window(); }

  void TearDown() override {
    delete window_;
    window_ = nullptr;
    // One turn of the event loop, so that events left by the deleted window do not reach the next
    // test.
    Fl::wait(0);
  }

  Fl_Double_Window *window_ = nullptr;
};

// Widget tree

using Find = Fl_Widget *(*)();

// The welcome pane's n-th check button; where it stands among the pane's
// children is the design's to change.
Fl_Widget *check_button(int n) {
  // The count goes down at check buttons alone, because && stops at any other child. For n = 1 the
  // first button lowers n to 0 and the second is returned.
  for (int i = 0; i < Pane[0]->children(); i++)
    if (dynamic_cast<Fl_Check_Button *>(Pane[0]->child(i)) != nullptr && n-- == 0)
      return Pane[0]->child(i);
  return nullptr;
}
// Wraps the expression in a function, so it is looked up when called. The table is filled before
// any window exists, and each make_window gives the widgets new addresses.
#define WIDGET(expr) ([]() -> Fl_Widget * { return (expr); })

// What a user meets on the window: each widget, the pane it shows on (-1:
// the frame, that is the window, the wizard and the panes themselves), what
// it says, and whether it can be used (the two check buttons never can).
// Where a widget sits and how it looks is the design's to change.
struct WidgetRow {
  const char *id;
  Find widget;
  int pane;
  // Null means that the widget must have no label at all.
  const char *label;
  bool usable;
};

// Several tests share this table: what each pane holds, which labels are translated, which widgets
// are visible. A widget added to a pane needs a row here, or
// HoldsNothingButItsPanesAndTheirWidgets fails.
const WidgetRow kWidgets[] = {
    {"UninstallWindow", WIDGET(UninstallWindow), -1, "Tarvel for Linux", true},
    {"Wizard", WIDGET(Wizard), -1, nullptr, true},
    {"WelcomePane", WIDGET(Pane[0]), -1, nullptr, true},
    {"WelcomeText", WIDGET(WelcomeText), 0, nullptr, true},
    {"WelcomeSummary", WIDGET(WelcomeSummary), 0, nullptr, true},
    {"QuarantineCheck", WIDGET(check_button(0)), 0, "Quarantine", false},
    {"SettingsCheck", WIDGET(check_button(1)), 0, "Tarvel Antivirus settings", false},
    {"RemoveButton", WIDGET(RemoveButton), 0, "Remove", true},
    {"CancelButton", WIDGET(CancelButton), 0, "Cancel", true},
    {"WelcomeImage", WIDGET(WelcomeImage), 0, nullptr, true},
    {"WelcomeList", WIDGET(WelcomeList), 0, nullptr, true},
    {"RemovingPane", WIDGET(Pane[1]), -1, nullptr, true},
    {"RemovingImage", WIDGET(RemovingImage), 1, nullptr, true},
    {"RemovePercent", WIDGET(RemovePercent), 1, "Removing may take some time", true},
    {"RemoveLog", WIDGET(RemoveLog), 1, nullptr, true},
    {"RemovingBox", WIDGET(RemovingBox), 1, "Removing", true},
    {"BusyNote", WIDGET(BusyNote), 1,
     "The removal cannot be interrupted. The window can be closed once it is done.", true},
    {"MoreInfo", WIDGET(MoreInfo), 1, "Show Details", true},
    {"SuccessPane", WIDGET(Pane[2]), -1, nullptr, true},
    {"SuccessImage", WIDGET(Pane[2]->child(0)), 2, nullptr, true},
    {"OKButton", WIDGET(OKButton), 2, "OK", true},
    {"RemovingSuccess", WIDGET(RemovingSuccess), 2, nullptr, true},
    {"SuccessList", WIDGET(SuccessList), 2, nullptr, true},
    {"ErrorPane", WIDGET(Pane[3]), -1, nullptr, true},
    {"ErrorImage", WIDGET(Pane[3]->child(0)), 3, nullptr, true},
    {"ErrorText", WIDGET(ErrorText), 3, nullptr, true},
    {"ErrorList", WIDGET(ErrorList), 3, nullptr, true},
    {"SupportButton", WIDGET(SupportButton), 3, "Technical Support", true},
    {"ForumButton", WIDGET(ForumButton), 3, "Tarvel official forum", true},
    {"ErrorOKButton", WIDGET(ErrorOKButton), 3, "OK", true},
};

// GoogleTest finds this by its name and prints the id; otherwise it would print the row as raw
// bytes.
void PrintTo(const WidgetRow &row, std::ostream *os) {
  *os << row.id;
}

// The id becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique.
std::string row_name(const ::testing::TestParamInfo<WidgetRow> &info) {
  return info.param.id;
}

class WidgetTreeTest : public WindowTest, public ::testing::WithParamInterface<WidgetRow> {};

// On its pane, saying what it says, usable or not, and within the window
// with a size of its own, so a user can see it.
TEST_P(WidgetTreeTest, ShowsOnItsPaneSaysItsLabelAndCanBeSeen) {
  const WidgetRow &row = GetParam();
  Fl_Widget *widget = row.widget();
  ASSERT_NE(widget, nullptr);
  if (row.pane >= 0) {
    EXPECT_EQ(widget->parent(), Pane[row.pane]);
  }
  if (row.label == nullptr) {
    EXPECT_EQ(widget->label(), nullptr);
  } else {
    EXPECT_STREQ(widget->label(), row.label);
  }
  EXPECT_EQ(widget->active() != 0, row.usable);
  EXPECT_GT(widget->w(), 0);
  EXPECT_GT(widget->h(), 0);
  // The window's own x and y are a place on the screen; the other widgets' count from the window's
  // corner and can be held against its size.
  if (widget != UninstallWindow) {
    EXPECT_GE(widget->x(), 0);
    EXPECT_GE(widget->y(), 0);
    EXPECT_LE(widget->x() + widget->w(), UninstallWindow->w());
    EXPECT_LE(widget->y() + widget->h(), UninstallWindow->h());
  }
}

INSTANTIATE_TEST_SUITE_P(Window, WidgetTreeTest, ::testing::ValuesIn(kWidgets), row_name);

// The window holds the wizard and the wizard the four panes; a pane holds
// what the table puts on it and nothing else.
TEST_F(WindowTest, HoldsNothingButItsPanesAndTheirWidgets) {
  ASSERT_EQ(UninstallWindow->children(), 1);
  EXPECT_EQ(UninstallWindow->child(0), Wizard);
  ASSERT_EQ(Wizard->children(), 4);
  for (int pane = 0; pane < 4; pane++) {
    EXPECT_EQ(Wizard->child(pane), Pane[pane]);
    std::set<Fl_Widget *> listed;
    for (const WidgetRow &row : kWidgets) {
      if (row.pane == pane) {
        listed.insert(row.widget());
      }
    }
    // As sets, the order of the children does not matter, but a missing widget and an unlisted one
    // both show.
    std::set<Fl_Widget *> held(Pane[pane]->array(), Pane[pane]->array() + Pane[pane]->children());
    EXPECT_EQ(held, listed) << "pane " << pane;
  }
}

TEST_F(WindowTest, IsReturnedClosedAndNotShown) {
  EXPECT_EQ(window_, UninstallWindow);
  EXPECT_FALSE(window_->shown());
  EXPECT_EQ(Fl_Group::current(), nullptr) << "widgets made later would join the window";
}

TEST_F(WindowTest, StartsOnTheWelcomePane) {
  EXPECT_EQ(Wizard->value(), Pane[0]);
  for (int i = 1; i < 4; ++i) {
    // Asks for the pane's own flag. visible_r would be false for every pane here, since the window
    // is not shown yet.
    EXPECT_FALSE(Pane[i]->visible()) << "pane " << i;
  }
}

// Focusing a widget of a window not yet shown would map it, on an X server
// without a window manager, before its class and icons are set.
TEST_F(WindowTest, GivesNoWidgetTheFocusWhileBuilt) {
  EXPECT_EQ(Fl::focus(), nullptr);
}

TEST_F(WindowTest, ResizesOnlyWhatIsMeantToGrow) {
  // The resizable of a group is the child that takes up a change in size; a new Fl_Group names
  // itself.
  struct Case {
    const char *group;
    Fl_Group *container;
    Fl_Widget *resizable;
  } const cases[] = {
      {"window", UninstallWindow, Wizard},
      {"welcome", Pane[0], WelcomeText},
      {"success", Pane[2], RemovingSuccess},
      {"error", Pane[3], Pane[3]}, // no child of its own
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.container->resizable(), c.resizable) << c.group;
  }
}

TEST_F(WindowTest, HelpViewsHoldTheirTexts) {
  struct Case {
    Fl_Help_View *view;
    const char *text;
  } const cases[] = {
      {WelcomeText, "<h3>Removing all Tarvel products</h3>"},
      {RemovingSuccess, "<h3>Removing successfully completed</h3>"},
      {ErrorText, "<h3>Removing error</h3>\n<p>During the Tarvel for Linux uninstallation an error "
                  "occurred:</p>"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(c.view->value(), c.text);
  }
}

TEST_F(WindowTest, CheckButtonsUseTheDownBox) {
  for (int i : {0, 1}) {
    auto *check = dynamic_cast<Fl_Check_Button *>(check_button(i));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->down_box(), FL_DOWN_BOX) << check->label();
  }
}

TEST_F(WindowTest, RemoveButtonHandsOverToTheRemovalDriver) {
  // The pointer is only compared: the callback is not run here.
  EXPECT_EQ(RemoveButton->callback(), reinterpret_cast<Fl_Callback *>(next_cb));
}

TEST_F(WindowTest, LinkButtonsShowPlainTextAndTheirAddressOnHover) {
  const struct {
    URLButton *link;
    const char *address;
  } cases[] = {{SupportButton, support_url}, {ForumButton, forum_url}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.link->labeltype(), FL_NORMAL_LABEL) << c.link->label();
    EXPECT_EQ(c.link->when(), FL_WHEN_RELEASE) << c.link->label();
    ASSERT_NE(c.link->tooltip(), nullptr) << c.link->label();
    EXPECT_STREQ(c.link->tooltip(), c.address);
  }
  // Were both addresses equal, the checks above could not tell one link from the other.
  EXPECT_STRNE(support_url, forum_url);
}

TEST_F(WindowTest, ProgressBarStartsEmptyOnAZeroToHundredScale) {
  EXPECT_EQ(RemovePercent->minimum(), 0.0f);
  EXPECT_EQ(RemovePercent->maximum(), 100.0f);
  EXPECT_EQ(RemovePercent->value(), 0.0f);
}

TEST_F(WindowTest, OnlyThePictureBoxesCarryTheFourPictures) {
  // Holds the pictures met so far; insert reports false for one that another box already carries.
  std::set<Fl_Image *> seen;
  for (const WidgetRow &row : kWidgets) {
    Fl_Widget *widget = row.widget();
    const bool picture = widget == WelcomeImage || widget == RemovingImage ||
                         widget == Pane[2]->child(0) || widget == Pane[3]->child(0);
    if (!picture) {
      EXPECT_EQ(widget->image(), nullptr) << row.id;
      continue;
    }
    auto *image = dynamic_cast<Fl_RGB_Image *>(widget->image());
    ASSERT_NE(image, nullptr) << row.id;
    EXPECT_EQ(image->w(), 90) << row.id;
    EXPECT_EQ(image->h(), 90) << row.id;
    // Four channels and no padding between rows: 90 x 90 x 4 makes 32400 bytes of pixels.
    EXPECT_EQ(image->d(), 4) << row.id;
    EXPECT_EQ(image->ld(), 0) << row.id;
    EXPECT_TRUE(seen.insert(image).second) << row.id << " reuses another pane's picture";
  }
  EXPECT_EQ(seen.size(), 4u);
}

// One grid for the four panes: the picture at one place, the texts, lists and
// bar on one column beside it, the buttons on one row, right-aligned. A text
// begins on the column: a help view's margin (4 pixels) and a box's room
// before its label (3) lie left of it, the bar's label above it starts at its
// edge, and so do the lists' frames.
TEST_F(WindowTest, ThePanesShareOneGrid) {
  for (const Fl_Widget *picture : std::initializer_list<const Fl_Widget *>{
           RemovingImage, Pane[2]->child(0), Pane[3]->child(0)}) {
    EXPECT_EQ(picture->x(), WelcomeImage->x());
    EXPECT_EQ(picture->y(), WelcomeImage->y());
    EXPECT_EQ(picture->w(), WelcomeImage->w());
  }
  // The welcome list has no inset of its own, so its two edges define the column for all four
  // panes.
  const int left = WelcomeList->x(), right = WelcomeList->x() + WelcomeList->w();
  // inset is how far the widget starts left of the column so that its text begins on it:
  // WelcomeText has to sit 4 pixels left of the list. full tells whether it must also reach the
  // right edge, which MoreInfo need not.
  const struct {
    const Fl_Widget *widget;
    int inset;
    bool full;
  } column[] = {{WelcomeText, 4, true}, {WelcomeSummary, 3, true},  {RemovingBox, 3, true},
                {BusyNote, 3, true},    {RemovePercent, 0, true},   {MoreInfo, 0, false},
                {RemoveLog, 0, true},   {RemovingSuccess, 4, true}, {SuccessList, 0, true},
                {ErrorText, 4, true},   {ErrorList, 0, true}};
  for (const auto &c : column) {
    EXPECT_EQ(c.widget->x() + c.inset, left) << c.widget->label();
    if (c.full) {
      EXPECT_EQ(c.widget->x() + c.widget->w(), right) << c.widget->label();
    }
    // Nothing in the column may reach below the row of buttons at the bottom.
    EXPECT_LE(c.widget->y() + c.widget->h(), CancelButton->y() + CancelButton->h())
        << c.widget->label();
  }
  for (const Fl_Widget *button : std::initializer_list<const Fl_Widget *>{
           RemoveButton, OKButton, ErrorOKButton, SupportButton})
    EXPECT_EQ(button->y(), CancelButton->y());
  // RemoveButton and SupportButton share the row but do not end at the right edge, so they are
  // left out.
  for (const Fl_Widget *button :
       std::initializer_list<const Fl_Widget *>{CancelButton, OKButton, ErrorOKButton})
    EXPECT_EQ(button->x() + button->w(), right);
}

TEST_F(WindowTest, LabelsAndTextsGoThroughTheCatalog) {
  std::vector<std::string> keys;
  for (const WidgetRow &row : kWidgets) {
    if (row.label != nullptr) {
      keys.emplace_back(row.label);
    }
  }
  // Keeps the addresses of the global pointers, not the views, because the window is built a
  // second time below. The texts are copied before the first one is deleted.
  std::vector<std::pair<Fl_Help_View **, std::string>> views = {
      {&WelcomeText, WelcomeText->value()},
      {&RemovingSuccess, RemovingSuccess->value()},
      {&ErrorText, ErrorText->value()},
  };
  std::transform(views.begin(), views.end(), std::back_inserter(keys),
                 [](const auto &view) { return view.second; });

  char dir[] = "/tmp/tuv-window-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string messages = std::string(dir) + "/xx/LC_MESSAGES";
  // gettext looks for the domain's file at language/LC_MESSAGES/domain.mo below the bound
  // directory, which is why both levels are made.
  const std::string catalog = messages + "/tuv.mo";
  ASSERT_EQ(mkdir((std::string(dir) + "/xx").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(messages.c_str(), 0700), 0);
  write_catalog(catalog, keys);

  // In the plain C locale gettext translates nothing and ignores LANGUAGE, so another locale must
  // be set first.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  setenv("LANGUAGE", "xx", 1);
  bindtextdomain("tuv", dir);
  bind_textdomain_codeset("tuv", "UTF-8");
  textdomain("tuv");
  // The first window took its texts before the catalog was bound. TearDown deletes the new one
  // through the same member.
  delete window_;
  window_ = make_window();

  for (const WidgetRow &row : kWidgets) {
    if (row.label != nullptr) {
      // "Remove" must now read "xx:Remove"; a label that bypasses gettext keeps its plain text and
      // fails.
      EXPECT_EQ(std::string(row.widget()->label()), "xx:" + std::string(row.label)) << row.id;
    }
  }
  for (const auto &view : views) {
    EXPECT_EQ(std::string((*view.first)->value()), "xx:" + view.second);
  }

  // Domain, language and locale belong to the whole process, and later tests expect the
  // untranslated labels.
  textdomain("messages");
  unsetenv("LANGUAGE");
  setlocale(LC_ALL, "C");
  // From the inside out, since rmdir removes only empty directories.
  std::remove(catalog.c_str());
  rmdir(messages.c_str());
  rmdir((std::string(dir) + "/xx").c_str());
  rmdir(dir);
}

// The shown window

TEST_F(WindowTest, ShownWindowShowsOnlyTheWelcomePage) {
  ASSERT_TRUE(show_mapped(window_));
  const std::set<std::string> shown = {"UninstallWindow", "Wizard",       "WelcomePane",
                                       "WelcomeText",     "RemoveButton", "CancelButton",
                                       "WelcomeImage",    "WelcomeList",  "WelcomeSummary"};
  for (const WidgetRow &row : kWidgets) {
    // visible_r also asks the parents, so a widget on a hidden pane counts as hidden. The
    // comparison works both ways: a listed widget must show and an unlisted one must not.
    EXPECT_EQ(row.widget()->visible_r() != 0, shown.count(row.id) == 1) << row.id;
  }
}

TEST_F(WindowTest, CheckButtonsNeverAppear) {
  ASSERT_TRUE(show_mapped(window_));
  // Every page, and the welcome page again as start-up brings it up.
  for (Fl_Widget *page : {Pane[1], Pane[2], Pane[3], Pane[0]}) {
    Wizard->value(page);
    pump(0.05);
    for (int i : {0, 1}) {
      EXPECT_FALSE(check_button(i)->visible_r()) << check_button(i)->label();
    }
  }
  // Shows the pane directly, not through the wizard, which could bring back children that were
  // hidden one by one.
  Pane[0]->show();
  pump(0.05);
  for (int i : {0, 1}) {
    EXPECT_FALSE(check_button(i)->visible_r()) << check_button(i)->label();
  }
}

TEST_F(WindowTest, TellsTheWindowManagerItsFixedSize) {
  ASSERT_TRUE(show_mapped(window_));
  XSizeHints hints{};
  long supplied = 0;
  // Reads the hints back from the server, so the test sees what a window manager would.
  ASSERT_NE(XGetWMNormalHints(fl_display, fl_xid(window_), &hints, &supplied), 0);
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  // Least and greatest size are the same, which is how a window tells the manager that it cannot
  // be resized.
  EXPECT_EQ(hints.min_width, 610);
  EXPECT_EQ(hints.min_height, 365);
  EXPECT_EQ(hints.max_width, 610);
  EXPECT_EQ(hints.max_height, 365);
  EXPECT_FALSE(hints.flags & PAspect);
  EXPECT_FALSE(hints.flags & (USPosition | PPosition)) << "the position is the manager's choice";
  EXPECT_EQ(window_->w(), 610);
  EXPECT_EQ(window_->h(), 365);
}

TEST_F(WindowTest, FocusGoesToTheShownPanesButton) {
  ASSERT_TRUE(show_mapped(window_));
  // Pane 1 comes a second time to show that the focus also moves correctly on the way back.
  const struct {
    int pane;
    Fl_Widget *focus;
  } cases[] = {{1, MoreInfo}, {2, OKButton}, {3, ErrorOKButton}, {1, MoreInfo}};
  for (const auto &c : cases) {
    Wizard->value(Pane[c.pane]);
    pump(0.05);
    EXPECT_EQ(Fl::focus(), c.focus) << "pane " << c.pane;
  }
  // Whatever has the focus with the details shown, and hidden again, is in
  // view.
  for (int press = 0; press < 2; press++) {
    // The first press shows the details and the second hides them. Focus left on a hidden widget
    // would take keys the user cannot see the effect of.
    MoreInfo->do_callback();
    pump(0.05);
    const Fl_Widget *focus = Fl::focus();
    EXPECT_TRUE(focus == nullptr || focus->visible_r())
        << (focus != nullptr ? typeid(*focus).name() : "");
  }
}

// The parameter is a name and a way to press the button: calling its callback directly, or a click
// sent through the X server. Both must lead to the same result.
class RevealTest : public WindowTest,
                   public ::testing::WithParamInterface<std::pair<const char *, void (*)()>> {};

// The button shows the list under it and becomes "Hide Details"; pressed
// again it hides the list and is "Show Details" once more, as often as the
// reader likes.
TEST_P(RevealTest, ShowDetailsTogglesTheDetailList) {
  ASSERT_TRUE(show_mapped(window_));
  Wizard->value(Pane[1]);
  pump(0.05);
  // One line is enough to see, by the size checked below, that toggling neither drops nor repeats
  // what was logged.
  RemoveLog->add("line so far");
  ASSERT_TRUE(MoreInfo->visible_r());
  ASSERT_STREQ(MoreInfo->label(), "Show Details");
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    GetParam().second();
    EXPECT_TRUE(MoreInfo->visible_r()) << "the button went with the list shown";
    EXPECT_STREQ(MoreInfo->label(), "Hide Details");
    EXPECT_TRUE(RemoveLog->visible_r());
    EXPECT_EQ(Fl::focus(), RemoveLog) << "the list shown is where the reader is put";
    EXPECT_GE(RemoveLog->y(), MoreInfo->y() + MoreInfo->h()) << "the list covers the button";
    EXPECT_LE(RemoveLog->y() + RemoveLog->h(), Pane[1]->y() + Pane[1]->h());
    // As tall as the whole rows that fit the design's height.
    fl_font(RemoveLog->textfont(), RemoveLog->textsize());
    // fl_height measures the font set just above. With rows of 17 pixels and a frame of 4, ten
    // rows give 174: (174 - 4) divides evenly, 174 is within 182 and above 182 - 17 = 165, so no
    // further row would fit.
    EXPECT_EQ((RemoveLog->h() - Fl::box_dh(RemoveLog->box())) % fl_height(), 0);
    EXPECT_LE(RemoveLog->h(), 182);
    EXPECT_GT(RemoveLog->h(), 182 - fl_height());
    EXPECT_EQ(RemoveLog->size(), 1);
    GetParam().second();
    EXPECT_FALSE(RemoveLog->visible_r());
    EXPECT_STREQ(MoreInfo->label(), "Show Details");
    EXPECT_EQ(Fl::focus(), MoreInfo) << "the focus went with the hidden list";
  }
  EXPECT_EQ(Wizard->value(), Pane[1]);
}

// The unary plus turns each lambda into a plain function pointer, the type the parameter holds.
INSTANTIATE_TEST_SUITE_P(Window, RevealTest,
                         ::testing::Values(std::make_pair(
                                               "Callback", +[] { MoreInfo->do_callback(); }),
                                           std::make_pair(
                                               "Click", +[] { click(MoreInfo); })),
                         [](const auto &p) { return std::string(p.param.first); });

// Link buttons

class LinkTest : public WindowTest, public ::testing::WithParamInterface<const char *> {
protected:
  // Looked up at each call, because the buttons exist only once SetUp has built the window.
  URLButton *link() const {
    return std::string(GetParam()) == "Support" ? SupportButton : ForumButton;
  }
};

TEST_P(LinkTest, HandAppearsOverTheLinkAndGoesWhenThePointerLeaves) {
  ASSERT_TRUE(show_mapped(window_));
  Wizard->value(Pane[3]);
  window_->cursor(FL_CURSOR_DEFAULT);
  // A spot away from the links, so the cursor seen there is the one to compare with.
  move_pointer(window_, 80, 250);
  const CursorPicture plain = pointer_cursor();
  ASSERT_GT(plain.width, 0) << "the server reports no cursor";

  move_pointer(window_, link()->x() + 20, link()->y() + link()->h() / 2);
  EXPECT_EQ(Fl::belowmouse(), link());
  const CursorPicture hand = pointer_cursor();
  EXPECT_NE(hand, plain);

  move_pointer(window_, 80, 250);
  // Equal pixels mean that leaving the link restored the very cursor seen before.
  EXPECT_EQ(pointer_cursor(), plain);
}

TEST_P(LinkTest, CrossingEventsAreTakenAndSetTheCursor) {
  ASSERT_TRUE(show_mapped(window_));
  Wizard->value(Pane[3]);
  window_->cursor(FL_CURSOR_DEFAULT);
  move_pointer(window_, 80, 250);
  const CursorPicture plain = pointer_cursor();

  // The pointer stays where it is and the events are handed in directly, so the change of cursor
  // comes from the button's own handling of them.
  EXPECT_EQ(link()->handle(FL_ENTER), 1);
  EXPECT_NE(pointer_cursor(), plain);
  EXPECT_EQ(link()->handle(FL_LEAVE), 1);
  EXPECT_EQ(pointer_cursor(), plain);
}

// The address, shown as text a user can select, in a dialog over the
// window; the pane stays as it was.
TEST_P(LinkTest, ClickShowsTheAddressAndLeavesThePaneAsItWas) {
  ASSERT_TRUE(show_mapped(window_));
  Wizard->value(Pane[3]);
  pump(0.05);
  // Visibility of every row before the click, in the table's order, to be compared index by index
  // at the end.
  std::vector<bool> before;
  std::transform(std::begin(kWidgets), std::end(kWidgets), std::back_inserter(before),
                 [](const WidgetRow &row) { return row.widget()->visible_r() != 0; });
  click(link());
  Fl_Window *dialog = link_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->shown() && dialog->visible());
  EXPECT_STREQ(dialog->label(), link()->label());
  const Fl_Output *address = nullptr;
  // Searches by type, so the dialog's layout may change as long as it shows the address in an
  // Fl_Output.
  for (int i = 0; i < dialog->children(); i++)
    if (auto *output = dynamic_cast<Fl_Output *>(dialog->child(i)))
      address = output;
  ASSERT_NE(address, nullptr);
  // The button carries its address as user data; the next line checks that it is the right one of
  // the two.
  EXPECT_STREQ(address->value(), static_cast<const char *>(link()->user_data()));
  EXPECT_STREQ(address->value(), link() == SupportButton ? support_url : forum_url);
  dialog->hide();
  pump(0.05);
  EXPECT_EQ(Wizard->value(), Pane[3]);
  EXPECT_TRUE(window_->shown());
  size_t i = 0;
  for (const WidgetRow &row : kWidgets) {
    EXPECT_EQ(row.widget()->visible_r() != 0, before[i++]) << row.id;
  }
}

INSTANTIATE_TEST_SUITE_P(Window, LinkTest, ::testing::Values("Support", "Forum"),
                         [](const auto &p) { return std::string(p.param); });

// Ways out

struct ExitRow {
  const char *id;
  // Runs in the exit test's child, where it may end the process.
  std::function<void()> act;
  int status; // kStillRunning: the process must go on
};

// Shows the window on the given pane. Failing to map it ends the child with 43, which no row
// expects, so it cannot pass for an exit with 0 or for a process still running.
void show_page(int pane) {
  if (!show_mapped(UninstallWindow)) {
    std::_Exit(kStillRunning + 1);
  }
  Wizard->value(Pane[pane]);
  pump(0.05);
}

// The rows named after callbacks call them on a window that was never shown; the others go through
// the X server. Where the removal is meant to be running, CancelButton is inactive, and closing
// must then have no effect.
const ExitRow kExits[] = {
    {"CancelCallback", [] { CancelButton->do_callback(); }, 0},
    {"OKCallback", [] { OKButton->do_callback(); }, 0},
    {"ErrorOKCallback", [] { ErrorOKButton->do_callback(); }, 0},
    {"WindowCallback", [] { UninstallWindow->do_callback(); }, 0},
    {"CancelClick",
     [] {
       show_page(0);
       click(CancelButton);
     },
     0},
    {"OKClick",
     [] {
       show_page(2);
       click(OKButton);
     },
     0},
    {"ErrorOKClick",
     [] {
       show_page(3);
       click(ErrorOKButton);
     },
     0},
    {"CloseOnWelcome",
     [] {
       show_page(0);
       request_close(UninstallWindow);
     },
     0},
    {"CloseOnSuccess",
     [] {
       show_page(2);
       request_close(UninstallWindow);
     },
     0},
    {"CloseOnError",
     [] {
       show_page(3);
       request_close(UninstallWindow);
     },
     0},
    {"EscapeOnWelcome",
     [] {
       show_page(0);
       press_key(UninstallWindow, XK_Escape);
     },
     0},
    {"CloseAfterRemoval",
     [] {
       // The close refused while CancelButton is inactive must not spoil the later one: once the
       // button is active again and the success pane is up, closing ends the process with 0.
       show_page(1);
       CancelButton->deactivate();
       request_close(UninstallWindow);
       CancelButton->activate();
       show_page(2);
       request_close(UninstallWindow);
     },
     0},
    {"WindowCallbackWhileRemoving",
     [] {
       CancelButton->deactivate();
       UninstallWindow->do_callback();
     },
     kStillRunning},
    {"CloseWhileRemoving",
     [] {
       show_page(1);
       CancelButton->deactivate();
       request_close(UninstallWindow);
     },
     kStillRunning},
    {"EscapeWhileRemoving",
     [] {
       show_page(1);
       CancelButton->deactivate();
       press_key(UninstallWindow, XK_Escape);
     },
     kStillRunning},
    {"SpaceOnWelcome",
     [] {
       // Neither space nor Return may set off anything that ends the program from the welcome
       // pane.
       show_page(0);
       press_key(UninstallWindow, XK_space);
     },
     kStillRunning},
    {"SpaceWhileRemoving",
     [] {
       // MoreInfo has the focus on this pane, so space has to open the details. A log that stays
       // hidden ends the child with 44, which shows that the key never took effect.
       show_page(1);
       CancelButton->deactivate();
       press_key(UninstallWindow, XK_space);
       if (!RemoveLog->visible_r())
         std::_Exit(kStillRunning + 2);
     },
     kStillRunning},
    {"SpaceOnSuccess",
     [] {
       // Passing through the removing pane first puts the focus on MoreInfo; it must move on to
       // OKButton for space to end the process.
       show_page(1);
       show_page(2);
       press_key(UninstallWindow, XK_space);
     },
     0},
    {"ReturnOnSuccess",
     [] {
       show_page(2);
       press_key(UninstallWindow, XK_Return);
     },
     0},
    {"ReturnOnError",
     [] {
       show_page(3);
       press_key(UninstallWindow, XK_Return);
     },
     0},
    {"ReturnOnWelcome",
     [] {
       show_page(0);
       press_key(UninstallWindow, XK_Return);
     },
     kStillRunning},
    {"SupportClick",
     [] {
       // A link opens its dialog inside this process, so the program goes on.
       show_page(3);
       click(SupportButton);
     },
     kStillRunning},
    {"ForumClick",
     [] {
       show_page(3);
       click(ForumButton);
     },
     kStillRunning},
};

void PrintTo(const ExitRow &row, std::ostream *os) {
  *os << row.id;
}

class ExitTest : public WindowTest, public ::testing::WithParamInterface<ExitRow> {};

TEST_P(ExitTest, EndsTheProcessOnlyWhereMeant) {
  const ExitRow &row = GetParam();
  // The statement runs in a child that starts the binary anew and goes through SetUp itself, so it
  // has its own window. pump gives the events half a second to take effect; a child that is still
  // alive then reports 42.
  EXPECT_EXIT(
      {
        row.act();
        pump(0.5);
        std::_Exit(kStillRunning);
      },
      ::testing::ExitedWithCode(row.status), "");
}

INSTANTIATE_TEST_SUITE_P(Window, ExitTest, ::testing::ValuesIn(kExits),
                         [](const ::testing::TestParamInfo<ExitRow> &p) {
                           return std::string(p.param.id);
                         });

} // namespace
