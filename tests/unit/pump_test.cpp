// The output pumps, fed by real child processes through real pipes: what
// reaches the detail list, what reaches the uninstall log, and when the
// caller's loop may end.

// Before any X11 header, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include "key-press.h"
#include "tuv.h"
#include "uninst-desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Progress.H>
#include <FL/x.H>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reaches the browser's per-item geometry, which is what the user sees.
struct BrowserPeek : Fl_Browser {
  static int item_height_of(Fl_Browser *b, int line) {
    void *item = (b->*(&BrowserPeek::item_at))(line);
    return (b->*(&BrowserPeek::item_height))(item);
  }
};

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

// sh -c command, its stdout and stderr joined on one pipe; its stdin is
// stdin_fd when given.
Child spawn(const std::string &command, int stdin_fd = -1) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (stdin_fd >= 0)
      dup2(stdin_fd, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

bool is_open_fd(int fd) {
  return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries as the list shows them: "@." in front means "the rest as is".
std::vector<std::string> entries() {
  std::vector<std::string> out;
  for (int line = 1; line <= RemoveLog->size(); line++) {
    std::string text = RemoveLog->text(line) ? RemoveLog->text(line) : "";
    out.push_back(text.rfind("@.", 0) == 0 ? text.substr(2) : text);
  }
  return out;
}

class Pump : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (UninstallWindow == nullptr)
      make_window();
    fl_open_display();
  }

  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tuv-pump-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    log_path_ = dir_ / "uninstall.log";
    RemoveLog->clear();
    saved_installed_.swap(Installed);
    saved_progress_ = Progress;
  }

  void TearDown() override {
    delete Log;
    Log = nullptr;
    RemoveLog->clear();
    Installed.swap(saved_installed_);
    Progress = saved_progress_;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A fresh, empty log, opened the way a removal opens it.
  void open_log() {
    std::ofstream(log_path_, std::ios::trunc).close();
    delete Log;
    Log = new std::ofstream(log_path_, std::ios::app);
  }

  std::string close_log() {
    delete Log;
    Log = nullptr;
    return read_file(log_path_);
  }

  // The caller's side of the protocol: register, wait until the pump hands
  // the descriptor back, reap.
  static void pump(const std::string &command, Fl_FD_Handler handler) {
    Child child = spawn(command);
    ASSERT_GT(child.fd, 0) << "the pipe needs a descriptor other than 0";
    int fd = child.fd;
    Fl::add_fd(fd, FL_READ, handler, &fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fd != 0 && std::chrono::steady_clock::now() < deadline)
      Fl::wait(0.5);
    int status = 0;
    if (fd != 0) {
      Fl::remove_fd(fd);
      kill(child.pid, SIGKILL);
    }
    waitpid(child.pid, &status, 0);
    ASSERT_EQ(fd, 0) << "the pump never reported the end of the output";
    EXPECT_FALSE(is_open_fd(child.fd)) << "the pump closes the read end";
  }

  // The last line in full at the bottom, and the top line not cut: the
  // list stands on a line's edge, less than a line past the exact end.
  static void expect_scrolled_to_end() {
    int pumped = RemoveLog->position();
    int line = BrowserPeek::item_height_of(RemoveLog, 1);
    RemoveLog->bottomline(RemoveLog->size());
    int exact = RemoveLog->position();
    RemoveLog->position(pumped);
    EXPECT_EQ(pumped % line, 0) << "the top line is cut";
    EXPECT_GE(pumped, exact) << "the last line is cut";
    EXPECT_LT(pumped, exact + line) << "scrolled past the end";
  }

  fs::path dir_;
  fs::path log_path_;

private:
  std::vector<gui_dist_t *> saved_installed_;
  int saved_progress_ = 0;
};

struct PumpCase {
  std::string what;
  std::string command;
  std::vector<std::string> entries;
  std::string log;
};

std::vector<std::string> numbered(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; n++)
    lines.push_back(std::to_string(n));
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines)
    out += line + "\n";
  return out;
}

TEST_F(Pump, ScriptOutputReachesListAndLog) {
  const std::string long_line(100000, 'a');
  const std::string a16k(16384, 'a');
  std::string two_byte;
  for (int n = 0; n < 10000; n++)
    two_byte += "\xc3\xa9";
  std::vector<std::string> many = numbered(3000);
  many.push_back("");
  const PumpCase cases[] = {
      {"empty output", ":", {""}, "\n"},
      {"two lines", "printf 'a\\nb\\n'", {"a", "b", ""}, "a\nb\n\n"},
      {"no final newline", "printf 'a\\nb'", {"a", "b"}, "a\nb\n"},
      {"carriage returns kept", "printf 'a\\r\\nb\\r\\n'", {"a\r", "b\r", ""}, "a\r\nb\r\n\n"},
      {"zero bytes are shown as replacement characters and logged as they are",
       "printf 'x\\000y\\n\\000\\000@z\\n'",
       {"x\xEF\xBF\xBDy", "\xEF\xBF\xBD\xEF\xBF\xBD@z", ""},
       std::string("x\0y\n\0\0@z\n\n", 10)},
      {"line longer than the buffer and the pipe: the list goes on in further entries",
       "head -c 100000 /dev/zero | tr '\\000' a; echo",
       {a16k, a16k, a16k, a16k, a16k, a16k, long_line.substr(6 * a16k.size()), ""},
       long_line + "\n\n"},
      {"a long line is cut between characters",
       "printf a; yes \xc3\xa9 | tr -d '\\n' | head -c 20000; echo",
       {"a" + two_byte.substr(0, 16382), two_byte.substr(16382), ""},
       "a" + two_byte + "\n\n"},
      {"a format character after a cut is text",
       "head -c 16384 /dev/zero | tr '\\000' a; echo @lx",
       {a16k, "@lx", ""},
       a16k + "@lx\n\n"},
      {"empty lines inside", "printf 'a\\n\\n\\nb\\n'", {"a", "", "", "b", ""}, "a\n\n\nb\n\n"},
      {"format characters are text",
       "printf '@lHeading\\n@@x\\n@-\\n'",
       {"@lHeading", "@@x", "@-", ""},
       "@lHeading\n@@x\n@-\n\n"},
      {"stdout and stderr on one pipe",
       "echo out; echo err >&2; echo out2",
       {"out", "err", "out2", ""},
       "out\nerr\nout2\n\n"},
      {"a line written in pieces",
       "printf a; sleep 0.2; printf 'b\\n'; sleep 0.2; printf c",
       {"ab", "c"},
       "ab\nc\n"},
      {"a background process holds the pipe",
       "echo a; (sleep 1; echo b) &",
       {"a", "b", ""},
       "a\nb\n\n"},
      {"many lines per read", "seq 1 3000", many, joined(many)},
      {"lines that begin as the program's own or with the escape are escaped in the log only",
       "printf '# Ended: x, success\\n\\\\x\\n#plain\\n a\\n#\\n# '",
       {"# Ended: x, success", "\\x", "#plain", " a", "#", "# "},
       "\\# Ended: x, success\n\\\\x\n#plain\n a\n#\n\\# \n"},
  };
  for (const PumpCase &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveLog->clear();
    open_log();
    pump(c.command, log_cb);
    EXPECT_EQ(entries(), c.entries);
    EXPECT_EQ(close_log(), c.log);
    expect_scrolled_to_end();
  }
}

TEST_F(Pump, FormatCharactersAreNotInterpreted) {
  open_log();
  pump("printf '@lHeading\\n@sSmall\\nplain\\n'", log_cb);
  ASSERT_EQ(entries(), (std::vector<std::string>{"@lHeading", "@sSmall", "plain", ""}));
  const int plain = BrowserPeek::item_height_of(RemoveLog, 3);
  for (int line = 1; line <= 2; line++) {
    SCOPED_TRACE(RemoveLog->text(line));
    EXPECT_EQ(BrowserPeek::item_height_of(RemoveLog, line), plain)
        << "shown with its format prefix applied instead of verbatim";
  }
}

TEST_F(Pump, ScrollsToTheEnd) {
  open_log();
  pump("seq 1 200", log_cb);
  ASSERT_EQ(RemoveLog->size(), 201);
  EXPECT_GT(RemoveLog->position(), 0) << "200 lines do not fit, so the list must have scrolled";
  expect_scrolled_to_end();
  // The next child's lines are followed too, though the view moved for them.
  pump("echo more", log_cb);
  EXPECT_EQ(RemoveLog->text(RemoveLog->size() - 1), std::string("more"));
  expect_scrolled_to_end();
}

TEST_F(Pump, LinesShownWithoutALog) {
  ASSERT_EQ(Log, nullptr);
  pump("printf 'a\\nb\\n'", log_cb);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", ""}));
}

// A log whose directory is missing writes nothing and changes nothing else.
TEST_F(Pump, LinesShownWhenTheLogCannotBeOpened) {
  const fs::path missing = dir_ / "no-such-dir" / "uninstall.log";
  Log = new std::ofstream(missing, std::ios::app);
  pump("printf 'a\\nb\\n'", log_cb);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_FALSE(fs::exists(missing));
}

// Every whole line that has come is handled in the call that reads it; an
// unfinished one shows as the list's last entry until its newline replaces
// it, and reaches the log only whole. The end is handled in one call.
TEST_F(Pump, AllWholeLinesPerCallAndTheOpenLineShown) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  int fd = fds[0];
  open_log();
  ASSERT_EQ(write(fds[1], "a\nb\nc\nhal", 9), 9);
  log_cb(fd, &fd);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "hal"}));
  EXPECT_EQ(read_file(log_path_), "a\nb\nc\n") << "flushed before the call returns";
  log_cb(fd, &fd);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "hal"}))
      << "a call with nothing to read changes nothing";
  EXPECT_EQ(fd, fds[0]) << "an empty pipe is not the end";
  ASSERT_EQ(write(fds[1], "f\0", 2), 2);
  log_cb(fd, &fd);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "half\xEF\xBF\xBD"}));
  ASSERT_EQ(write(fds[1], " line\n@x", 8), 8);
  log_cb(fd, &fd);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "half\xEF\xBF\xBD line", "@x"}));
  EXPECT_EQ(read_file(log_path_), std::string("a\nb\nc\nhalf\0 line\n", 17));
  close(fds[1]);
  log_cb(fd, &fd);
  EXPECT_EQ(fd, 0) << "the end of the output is reported in the call that meets it";
  EXPECT_FALSE(is_open_fd(fds[0]));
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "half\xEF\xBF\xBD line", "@x"}));
  EXPECT_EQ(close_log(), std::string("a\nb\nc\nhalf\0 line\n@x\n", 20));
}

// An open line longer than one entry: the list shows it in pieces as it
// comes, and ends with the same pieces as the whole line would give.
TEST_F(Pump, LongOpenLineGrowsInPieces) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  int fd = fds[0];
  const std::string chunk(5000, 'x');
  std::string line;
  for (int n = 0; n < 8; n++) {
    ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    line += chunk;
    log_cb(fd, &fd);
    std::string shown;
    for (const std::string &e : entries())
      shown += e;
    EXPECT_EQ(shown, line);
  }
  ASSERT_EQ(write(fds[1], "\n", 1), 1);
  close(fds[1]);
  while (fd != 0)
    log_cb(fd, &fd);
  EXPECT_EQ(entries(), (std::vector<std::string>{line.substr(0, 16384), line.substr(16384, 16384),
                                                 line.substr(32768), ""}));
}

// A pump left attached to an abandoned pipe lets go of it for a new one.
TEST_F(Pump, NewPipeReplacesAnAbandonedOne) {
  int old_fds[2];
  ASSERT_EQ(pipe2(old_fds, O_CLOEXEC), 0);
  ASSERT_EQ(write(old_fds[1], "old1\nold2\n", 10), 10);
  int old_fd = old_fds[0];
  log_cb(old_fd, &old_fd);
  ASSERT_EQ(entries(), (std::vector<std::string>{"old1", "old2"}));

  open_log();
  pump("echo new", log_cb);
  EXPECT_FALSE(is_open_fd(old_fds[0])) << "the abandoned read end is closed";
  EXPECT_EQ(old_fd, old_fds[0]) << "the abandoned caller's variable is not touched";
  EXPECT_EQ(entries(), (std::vector<std::string>{"old1", "old2", "new", ""}));
  EXPECT_EQ(close_log(), "new\n\n");
  close(old_fds[1]);

  // And runs after that start clean again.
  open_log();
  pump("echo again", log_cb);
  EXPECT_EQ(close_log(), "again\n\n");
}

// What the X server shows in the list's area of the window.
std::vector<char> screen_of_list() {
  XSync(fl_display, False);
  XImage *image = XGetImage(fl_display, fl_xid(UninstallWindow), RemoveLog->x(), RemoveLog->y(),
                            static_cast<unsigned>(RemoveLog->w()),
                            static_cast<unsigned>(RemoveLog->h()), AllPlanes, ZPixmap);
  if (image == nullptr)
    return {};
  std::vector<char> pixels(
      image->data, image->data + static_cast<ptrdiff_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return pixels;
}

// Events and timers for a while, as the removal's loop would run them.
void settle() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until)
    Fl::wait(0.02);
}

// The removal pane on screen, the list hidden behind "Show Details".
class ShownPump : public Pump {
protected:
  void SetUp() override {
    Pump::SetUp();
    UninstallWindow->show();
    while (!UninstallWindow->visible())
      Fl::wait();
    Pane[0]->hide();
    Pane[1]->show();
    settle();
  }

  void TearDown() override {
    RemoveLog->hide();
    MoreInfo->show();
    Pane[1]->hide();
    Pane[0]->show();
    UninstallWindow->hide();
    Fl::wait(0);
    Pump::TearDown();
  }

  // Once the loop has run on, the screen must be what a full repaint of the
  // list draws.
  static void expect_screen_current() {
    settle();
    std::vector<char> settled = screen_of_list();
    RemoveLog->redraw();
    Fl::flush();
    ASSERT_FALSE(settled.empty());
    EXPECT_TRUE(settled == screen_of_list()) << "the screen shows an older state of the list";
  }
};

TEST_F(ShownPump, ShownListCatchesUpWithItsLines) {
  RemoveLog->show();
  settle();
  std::vector<char> empty = screen_of_list();
  pump("seq 1 500", log_cb);
  ASSERT_EQ(RemoveLog->text(RemoveLog->size() - 1), std::string("500"));
  expect_screen_current();
  EXPECT_FALSE(empty == screen_of_list()) << "the lines never reached the screen";
  // A few more lines after a pause, as a slow script prints them.
  pump("echo 501", log_cb);
  expect_screen_current();
}

// A child that prints and then waits at a gate that only the test opens
// (or seventy seconds, so that a pump that blocks cannot hang the test): what
// the list, the log and the screen show must be there during that wait.
class GatedPump : public ShownPump {
protected:
  void start(const std::string &before, const std::string &after) {
    ASSERT_EQ(pipe2(gate_, O_CLOEXEC), 0);
    child_ = spawn(before + "; timeout 70 head -c 1 >/dev/null; " + after, gate_[0]);
    close(gate_[0]);
    ASSERT_GT(child_.fd, 0);
    fd_ = child_.fd;
    Fl::add_fd(fd_, FL_READ, log_cb, &fd_);
  }

  // Runs the loop until the list shows `expected`; false when it never does
  // while the child waits.
  bool shows_during_wait(const std::vector<std::string> &expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (entries() != expected && std::chrono::steady_clock::now() < deadline)
      Fl::wait(0.05);
    return entries() == expected && waitpid(child_.pid, nullptr, WNOHANG) == 0;
  }

  void open_gate_and_finish() {
    (void)!write(gate_[1], "x", 1);
    close(gate_[1]);
    while (fd_ != 0)
      Fl::wait(0.5);
    waitpid(child_.pid, nullptr, 0);
  }

  int gate_[2] = {-1, -1};
  Child child_;
  int fd_ = -1;
};

TEST_F(GatedPump, BurstShownAndLoggedBeforeThePause) {
  RemoveLog->show();
  open_log();
  start("printf 'a\\nb\\nc\\n'", "echo d");
  EXPECT_TRUE(shows_during_wait({"a", "b", "c"}));
  EXPECT_EQ(read_file(log_path_), "a\nb\nc\n") << "the log is behind the list";
  expect_screen_current();
  open_gate_and_finish();
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "d", ""}));
  EXPECT_EQ(close_log(), "a\nb\nc\nd\n\n");
}

TEST_F(GatedPump, HalfLineShownWhileTheLoopRuns) {
  RemoveLog->show();
  open_log();
  start("echo first; printf 'Stopping service... '", "echo done");
  int ticks = 0;
  auto tick = [](void *data) { ++*static_cast<int *>(data); };
  Fl::add_timeout(0.01, tick, &ticks);
  EXPECT_TRUE(shows_during_wait({"first", "Stopping service... "}));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ticks == 0 && std::chrono::steady_clock::now() < deadline)
    Fl::wait(0.05);
  EXPECT_EQ(ticks, 1) << "a timer did not fire while the child held half a line";
  EXPECT_EQ(entries(), (std::vector<std::string>{"first", "Stopping service... "}));
  expect_screen_current();
  EXPECT_EQ(read_file(log_path_), "first\n") << "only whole lines are logged";
  open_gate_and_finish();
  EXPECT_EQ(entries(), (std::vector<std::string>{"first", "Stopping service... done", ""}));
  EXPECT_EQ(close_log(), "first\nStopping service... done\n\n");
}

TEST_F(ShownPump, ListShownAfterItsLinesShowsThemAll) {
  pump("seq 1 500", log_cb);
  MoreInfo->do_callback();
  ASSERT_TRUE(RemoveLog->visible_r());
  expect_screen_current();
}

// Moves the list's scrollbar as a drag of its knob does.
void drag_scrollbar_to(int value) {
  RemoveLog->scrollbar.value(value);
  RemoveLog->scrollbar.do_callback();
  settle();
}

// A reader who scrolled up keeps their line while a script prints on; back
// at the end, the list follows the newest line again.
TEST_F(ShownPump, ListFollowsOnlyAReaderAtItsEnd) {
  MoreInfo->do_callback();
  pump("seq 1 300", log_cb);
  settle();
  ASSERT_TRUE(RemoveLog->displayed(RemoveLog->size())) << "the newest line is not in view";
  drag_scrollbar_to(100);
  int kept = RemoveLog->position();
  ASSERT_GT(kept, 0);
  ASSERT_FALSE(RemoveLog->displayed(RemoveLog->size()));
  pump("seq 301 400", log_cb);
  pump("seq 401 402", log_cb);
  settle();
  EXPECT_EQ(RemoveLog->position(), kept) << "new lines moved the reader's place";
  drag_scrollbar_to(static_cast<int>(RemoveLog->scrollbar.maximum()));
  pump("seq 403 500", log_cb);
  settle();
  EXPECT_TRUE(RemoveLog->displayed(RemoveLog->size()))
      << "back at the end, the list stopped following";
  EXPECT_STREQ(RemoveLog->text(RemoveLog->size() - 1), "500");
}

// What a paste of the clipboard delivers.
struct PasteCatcher : Fl_Widget {
  PasteCatcher() : Fl_Widget(0, 0, 1, 1) {}
  void draw() override {}
  int handle(int event) override {
    if (event != FL_PASTE)
      return 0;
    pasted.assign(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
    return 1;
  }
  std::string pasted;
};

std::string clipboard() {
  PasteCatcher catcher;
  Fl::paste(catcher, 1);
  for (int i = 0; i < 50 && catcher.pasted.empty(); i++)
    Fl::wait(0.02);
  return catcher.pasted;
}

// Someone asking for help pastes the list: Ctrl+A and Ctrl+C in it give
// the lines as printed, format characters, tabs and empty lines included.
TEST_F(ShownPump, CtrlAThenCtrlCCopiesTheWholeListAsPrinted) {
  MoreInfo->do_callback();
  ASSERT_EQ(Fl::focus(), RemoveLog) << "Show Details puts the focus on the list";
  const char printed[] = "@bold stays text\n@@two\nname\tsize\n\nlast";
  pump(std::string("printf '") + printed + "'", log_cb);
  Fl::copy("before", 6, 1);
  press_key(UninstallWindow, 'a', FL_CTRL);
  press_key(UninstallWindow, 'c', FL_CTRL);
  EXPECT_EQ(clipboard(), "@bold stays text\n@@two\nname\tsize\n\nlast\n");
  // One line chosen by hand: only that one.
  RemoveLog->deselect();
  RemoveLog->select(3);
  press_key(UninstallWindow, 'c', FL_CTRL);
  EXPECT_EQ(clipboard(), "name\tsize\n");
}

// Lines that come while another part of the window waits to be redrawn are
// drawn along with it.
TEST_F(ShownPump, LinesDrawnWithAnotherPendingRedraw) {
  RemoveLog->show();
  settle();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "one\ntwo\n", 8), 8);
  close(fds[1]);
  int fd = fds[0];
  RemovePercent->redraw();
  log_cb(fd, &fd);
  ASSERT_EQ(RemoveLog->text(RemoveLog->size()), std::string("two"));
  expect_screen_current();
  while (fd != 0)
    log_cb(fd, &fd);
}

// What the error pane quotes: the last line with something to read, however
// the reads fall, blank lines and rpm's debug lines after it left out.
TEST_F(Pump, LastLineWithTextIsKeptForTheErrorPane) {
  const std::string long_line(400, 'x');
  struct Case {
    std::string what;
    std::string command;
    bool script;
    std::string last;
  };
  const Case cases[] = {
      {"the last of several", "printf 'a\\nwhy\\n'", true, "why"},
      {"blank lines after it", "printf 'why\\n\\n  \\n\\t\\n'", true, "why"},
      {"blank lines in a later read", "printf 'why\\n'; sleep 0.2; printf '\\n \\n'", true, "why"},
      {"a later read's text wins", "printf 'old\\n\\n'; sleep 0.2; printf 'new\\n\\n'", true,
       "new"},
      {"an unended last line", "printf 'a\\nend'", true, "end"},
      {"trailing blanks cut", "printf 'why \\t\\r\\n'", true, "why"},
      {"the first line when it is the only one", "printf 'only\\n\\n'", true, "only"},
      {"cut to 300 bytes", "printf '" + long_line + "\\n'", true, long_line.substr(0, 300)},
      {"a zero byte shown as a replacement", "printf 'a\\000b\\n'", true,
       "a\xEF\xBF\xBD"
       "b"},
      {"rpm's debug lines skipped", "printf 'error: no\\nD: closed\\nD: done\\n'", false,
       "error: no"},
      {"a script's \"D: \" line is text", "printf 'x\\nD: y\\n'", true, "D: y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pump(c.command, c.script ? log_cb : log_rpm_debug_cb);
    EXPECT_EQ(unit_last_output(), c.last);
  }
}

TEST_F(Pump, RpmPumpShowsIdentifiersAndLogsEverything) {
  std::vector<std::unique_ptr<gui_dist_t>> records;
  for (int n = 0; n < 4; n++) {
    records.push_back(std::make_unique<gui_dist_t>());
    Installed.push_back(records.back().get());
  }
  Progress = 0;
  const std::string lines[] = {
      "D: opening  db environment /var/lib/rpm cdb:0x401",
      "D: ========== --- qfoo-2:1.2-3 noarch/linux 0x0",
      "D:      erase: qfoo-2:1.2-3 has 3 files",
      "D: ========== +++ qbar-1.0-1 noarch-linux 0x0",
      "error: package qbaz is not installed",
      "@lD: ========== +++ @lqbaz-1-1 x",
  };
  std::string printf_args;
  std::string expected_log;
  for (const std::string &line : lines) {
    printf_args += " '" + line + "'";
    expected_log += line + "\n";
  }
  expected_log += "\n";

  open_log();
  rpm_run_start();
  pump("printf '%s\\n'" + printf_args, log_rpm_debug_cb);
  rpm_run_end(true);
  // The announcement is not an erase: the run marks its erases.
  EXPECT_EQ(entries(), (std::vector<std::string>{"qbar-1.0-1", "+"}));
  EXPECT_EQ(Progress, 2);
  EXPECT_FLOAT_EQ(RemovePercent->value(), 50.0f);
  EXPECT_EQ(close_log(), expected_log);
  expect_scrolled_to_end();

  // The two pumps keep separate state: a script run in between changes nothing.
  open_log();
  rpm_run_start();
  pump("echo script", log_cb);
  pump("printf 'D: ========== --- qfoo-2:1.2-3 x\\nplain\\n'", log_rpm_debug_cb);
  rpm_run_end(true);
  EXPECT_EQ(close_log(), "script\n\nD: ========== --- qfoo-2:1.2-3 x\nplain\n\n");
  EXPECT_EQ(Progress, 3);
}

} // namespace
