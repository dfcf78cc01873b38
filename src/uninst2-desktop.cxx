// Start-up and the removal engine: scripts in dependency order, then the
// packages of the suite's database, then the vendor's system packages.
// Sections, in order: the output pumps and the detail list; the child
// processes; the removal of scripts and the driver's helpers; the
// interruptions (signals, a lost display); then the engine's entry points
// (remove_dist, remove_rpms, sort_by_req, update_control) and main.
#include "a11y.h"
#include "alert.h"
#include "audit.h"
#include "clipboard-handoff.h"
#include "descriptors.h"
#include "display-open.h"
#include "environment.h"
#include "gui-common.h"
#include "heap-growth.h"
#include "input-focus.h"
#include "label-fit.h"
#include "leftovers.h"
#include "lock.h"
#include "outcome.h"
#include "raise-window.h"
#include "stray-output.h"
#include "suite-paths.h"
#include "translation.h"
#include "uninst-desktop.h"
#include "unit-list.h"

#include "icon16.h"
#include "icon22.h"
#include "icon48.h"
#include "icon64.h"
#include "icon96.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <libintl.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int Progress = 0;
std::ostream *Log = nullptr;

namespace {

// rpm -evv marks a package as it is added to the transaction (start_tag1)
// and again as its erase starts (start_tag0).
const char start_tag0[] = "D: ========== +++";
const char start_tag1[] = "D: ========== ---";
const size_t tag_length = 18;
// The look at what is left after a removal: as long as a user waits
// without wondering, and no more entries than it reads in that time.
const size_t leftover_max_entries = 100000;
const double leftover_max_seconds = 1.0;
// Of paths recorded in all: the log's foot and the memory stay small however
// long and many the names a user left in a directory open to all.
const size_t leftover_max_path_bytes = size_t{1} << 20;

// Of the rpm run in progress: whether it marks erases, the packages it
// announced (counted at its end when it marks no erase: an rpm that prints
// only that kind), and the packages the list shows already.
bool rpm_marks_erases = false;
std::vector<std::string> rpm_announced;
std::set<std::string> rpm_counted;

// Descriptors the program was started with; children inherit those and
// nothing else of ours.
std::vector<int> inherited_fds;

// Why the current unit's child never ran (an errno), 0 when it did. A vfork
// child sets it before it gives up, in the memory it shares with us.
int start_errno = 0;
// What failed and how, as the error pane says it, and the last line the
// unit's child printed.
std::string failed_text;
// The same for the log's foot and the system log, in English.
std::string audit_failure;
std::string last_output;

// The uninstall log's buffer, over a descriptor of our own; it owns the
// descriptor. Log writes through it.
__gnu_cxx::stdio_filebuf<char> *log_buf = nullptr;
// Why the log is not written, "" while it is.
std::string log_problem;
// Lines handed to the log, and how many of them a flush has seen written.
size_t log_lines = 0;
size_t log_lines_written = 0;
// The first line that may be missing from the log (0 while it is whole),
// why, and whether the list has said so yet.
size_t log_gap_from = 0;
std::string log_gap_why;
bool log_gap_shown = false;

// What a pump keeps between readiness calls: the pipe it reads and the
// bytes that do not make a whole line yet.
struct pump_t {
  int fd = -1;
  std::string pending;
  // Leading bytes of pending known to hold no newline.
  size_t scanned = 0;
  // Of the unfinished line: how many of its bytes the list shows, as text
  // (zero bytes replaced), how much of that text sits in entries that no
  // later byte can change, and whether the list's last entry is its
  // unfinished end.
  size_t shown_raw = 0;
  std::string shown;
  size_t settled = 0;
  bool tentative = false;
};
pump_t script_pump;
pump_t rpm_pump;

// The unit that is running: its child and its pump, so that it can be
// finished without the display.
struct unit_t {
  pid_t pid = 0;
  int *fd = nullptr;
  Fl_FD_Handler pump = nullptr;
  const char *name = nullptr;
};
unit_t Unit;
bool Removing = false;
// Whether the removal failed: a launcher or a script must not see success.
bool RemovalFailed = false;
// Once the X server is gone the pumps only log: drawing would need it.
bool DisplayGone = false;
// A request to end that came during a removal, held until the unit ends.
volatile sig_atomic_t HeldSignal = 0;

// bottomline() walks every line to find the last one; the browser already
// keeps its total height, so scrolling to the end can cost nothing. The end
// is rounded up to a whole line, so the top line is never cut in half: the
// lines are all of one height, and the space left under the last line is
// less than one.
struct browser_end : Fl_Browser {
  // Where the scrollbar's end puts the top of the view.
  static int bottom(Fl_Browser *b) {
    int x = 0, y = 0, w = 0, h = 0;
    (b->*(&browser_end::bbox))(x, y, w, h);
    return (b->*(&browser_end::full_height))() - h;
  }
  static int end_position(Fl_Browser *b) {
    int end = bottom(b);
    void *first = (b->*(&browser_end::item_first))();
    int line = first != nullptr ? (b->*(&browser_end::item_height))(first) : 0;
    return end > 0 && line > 0 ? (end + line - 1) / line * line : end;
  }
};

// The list follows its newest line only while its reader is at the end: one
// who scrolled up to read a line keeps it in view, and following resumes once
// they are back at the end (by the scrollbar, the wheel or the keys).
int followed_position = 0;

bool list_follows() {
  int position = RemoveLog->position();
  return position == followed_position || position >= browser_end::bottom(RemoveLog);
}

void scroll_to_end() {
  followed_position = std::max(0, browser_end::end_position(RemoveLog));
  RemoveLog->position(followed_position);
}

// The toolkit marks the list's area of the window on every line, and the
// next Fl::wait() repaints it: every visible row, for each line. That costs
// the X server many times what the line costs us, so a chatty child would
// run at the speed of the screen. When the list's marks are all the window
// has pending, they are dropped; a shown list is repainted whole once per
// frame instead, a hidden one when it is shown.
const double list_repaint_interval = 1.0 / 60;
bool list_repaint_due = false;

void repaint_list(void *) {
  list_repaint_due = false;
  RemoveLog->redraw();
}

// While the change runs, the list has no parent: the toolkit's marks stop at
// the list itself instead of growing the window's damaged region on every
// line, which cost more than the line's own handling.
template <class Change> void change_list(Change change) {
  Fl_Browser *list = RemoveLog;
  if (list == nullptr) {
    change();
    return;
  }
  bool quiet = UninstallWindow->damage() == 0;
  Fl_Group *parent = list->parent();
  list->parent(nullptr);
  change();
  list->parent(parent);
  list->clear_damage();
  if (list->visible_r() == 0)
    return;
  if (!quiet) {
    list->redraw();
  } else if (!list_repaint_due) {
    list_repaint_due = true;
    Fl::add_timeout(list_repaint_interval, repaint_list);
  }
}

void set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0)
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A pump left on an abandoned pipe lets go of it when a new one comes.
void pump_attach(pump_t &pump, int fd) {
  if (pump.fd == fd)
    return;
  if (pump.fd >= 0)
    close(pump.fd);
  pump = pump_t();
  pump.fd = fd;
  // The loop must never wait inside a read: it takes what the pipe holds.
  set_nonblocking(fd);
}

void add_detail(const std::string &text);
void show_log_gap();

// The first failed write makes a gap: every line from the last one known
// written on may be missing, whatever later writes manage.
void log_failed(int err) {
  if (log_gap_from != 0)
    return;
  log_gap_from = log_lines_written + 1;
  log_gap_why = strerror(err != 0 ? err : EIO);
  show_log_gap();
}

// Bytes that hold `lines` whole lines, each with its newline; a child's
// lines that begin at the offsets in `escapes` get the escape in front.
void log_raw(const char *data, size_t size, size_t lines, const std::vector<size_t> &escapes) {
  if (Log == nullptr || !Log->good())
    return;
  errno = 0;
  size_t from = 0;
  for (size_t at : escapes) {
    Log->write(data + from, static_cast<std::streamsize>(at - from));
    Log->put(log_escape);
    from = at;
  }
  Log->write(data + from, static_cast<std::streamsize>(size - from));
  log_lines += lines;
  if (!Log->good())
    log_failed(errno);
}

// One line, given without its newline: a child's, or one of our own.
void log_bytes(const char *data, size_t size, bool child) {
  std::vector<size_t> escapes;
  if (child && log_escape_needed(data, size))
    escapes.push_back(0);
  if (Log == nullptr || !Log->good())
    return;
  log_raw(data, size, 0, escapes);
  Log->put('\n');
  log_lines++;
  if (!Log->good())
    log_failed(errno);
}

// One flush per read, not per line: the log is never behind the list when
// the loop gets control back, and a chatty child does not pay a write per
// line.
void log_flush() {
  if (Log == nullptr || !Log->good())
    return;
  errno = 0;
  Log->flush();
  if (Log->good())
    log_lines_written = log_lines;
  else
    log_failed(errno);
}

// What the end pane reports as done must survive a power cut.
void log_sync() {
  log_flush();
  if (Log == nullptr || !Log->good() || log_buf == nullptr)
    return;
  if (fdatasync(log_buf->fd()) != 0)
    log_failed(errno);
}

void log_line(const std::string &sbuf) {
  log_bytes(sbuf.data(), sbuf.size(), false);
  log_flush();
}

void log_lines_of(const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    log_line(line);
}

// FLTK draws a line of the list in one X request, and a request larger than
// the server takes (a line of some megabytes) ends the connection and the
// program once the list shows it. So a longer line goes on in further
// entries of at most this many bytes, each cut between characters.
const size_t detail_max = 16384;

// Text is shown as printed: an entry that begins with the browser's format
// character gets the "print the rest as is" code in front.
void add_entry(const std::string &text) {
  if (!text.empty() && text[0] == RemoveLog->format_char())
    RemoveLog->add((std::string(1, RemoveLog->format_char()) + "." + text).c_str());
  else
    RemoveLog->add(text.c_str());
}

// Entries for the text from `from` on. Every piece but the last is final,
// as its cut depends only on bytes already there; the last one of an open
// line is left for the next bytes to replace. Returns where that one starts.
size_t add_pieces(const std::string &text, size_t from, bool line_ends, bool &tentative) {
  for (;;) {
    size_t rest = text.size() - from;
    size_t n = text_cut(text.data() + from, rest, detail_max);
    if (n == rest && !line_ends) {
      tentative = rest > 0;
      if (tentative)
        add_entry(text.substr(from));
      return from;
    }
    add_entry(text.substr(from, n));
    from += n;
    if (n == rest)
      return from;
  }
}

// Shows bytes of the current line; with line_ends they end it. While a line
// is open the list shows what came so far as its last entry, as a terminal
// would.
void show_bytes(pump_t &pump, const char *data, size_t size, bool line_ends) {
  if (pump.tentative) {
    RemoveLog->remove(RemoveLog->size());
    pump.tentative = false;
  }
  append_text(pump.shown, data, size);
  pump.settled = add_pieces(pump.shown, pump.settled, line_ends, pump.tentative);
  if (line_ends) {
    pump.shown.clear();
    pump.settled = 0;
    pump.shown_raw = 0;
  } else {
    pump.shown_raw += size;
  }
}

void add_detail(const std::string &text) {
  pump_t line;
  show_bytes(line, text.data(), text.size(), true);
}

// The list says once where the log stops being whole, never inside a line
// a script has not ended (its entry is the list's last until it ends).
void show_log_gap() {
  if (log_gap_from == 0 || log_gap_shown || DisplayGone || script_pump.tentative)
    return;
  log_gap_shown = true;
  add_detail(log_incomplete_text());
}

// The label stands outside the bar: its old text must be repainted away
// before a shorter one replaces it.
void set_bar_label(const char *text) {
  RemovePercent->redraw_label();
  RemovePercent->copy_label(text);
}

// The last line with something to read is usually the reason a unit
// failed; of rpm's, its debug lines ("D: ") say nothing of that.
size_t output_text_size(const char *line, size_t size, bool script) {
  while (size > 0 && isspace(static_cast<unsigned char>(line[size - 1])) != 0)
    size--;
  if (!script && size >= 3 && memcmp(line, "D: ", 3) == 0)
    return 0;
  return size;
}

void note_output(const char *line, size_t size, bool script) {
  size = output_text_size(line, size, script);
  if (size == 0)
    return;
  last_output.clear();
  append_text(last_output, line, text_cut(line, size, 300));
}

// Of the whole lines in data[0, end), each ended by a newline, only the last
// with something to read counts: searched from the end, not copied per line.
void note_last_output(const char *data, size_t end, bool script) {
  while (end > 0) {
    const char *nl = static_cast<const char *>(memrchr(data, '\n', end - 1));
    size_t from = nl == nullptr ? 0 : static_cast<size_t>(nl - data) + 1;
    if (output_text_size(data + from, end - 1 - from, script) != 0) {
      note_output(data + from, end - 1 - from, script);
      return;
    }
    end = from;
  }
}

// A whole line: shown (a script's) or searched for a marker (rpm's).
void pump_show_line(pump_t &pump, const char *line, size_t size, bool script) {
  if (DisplayGone)
    pump.shown_raw = 0;
  else if (script)
    show_bytes(pump, line + pump.shown_raw, size - pump.shown_raw, true);
  else
    rpm_marker_line(std::string(line, size));
}

void pump_whole_line(pump_t &pump, const char *line, size_t size, bool script) {
  note_output(line, size, script);
  pump_show_line(pump, line, size, script);
  log_bytes(line, size, true);
}

// The common line of a script, whole, not shown in part yet, in a read
// without zero bytes, goes to the list from where it lies, its newline made
// the end of the text.
bool show_plain_line(const pump_t &pump, char *line, size_t size) {
  if (DisplayGone || pump.shown_raw != 0 || size > detail_max ||
      (size > 0 && line[0] == RemoveLog->format_char()))
    return false;
  line[size] = '\0';
  RemoveLog->add(line);
  line[size] = '\n';
  return true;
}

// Heap bytes a list line takes beside its text: the toolkit's record and
// the allocator's header, rounded up.
const size_t list_line_cost = 64;

// Every whole line in what has come; an unfinished one waits for the rest.
// The whole lines reach the log in one write, as they came.
void pump_lines(pump_t &pump, bool script) {
  size_t start = 0, lines = 0;
  bool plain = script && pump.pending.find('\0') == std::string::npos;
  std::vector<size_t> escapes;
  for (size_t nl;
       (nl = pump.pending.find('\n', std::max(start, pump.scanned))) != std::string::npos;
       start = nl + 1, lines++) {
    if (log_escape_needed(&pump.pending[start], nl - start))
      escapes.push_back(start);
    if (!plain || !show_plain_line(pump, &pump.pending[start], nl - start))
      pump_show_line(pump, pump.pending.data() + start, nl - start, script);
  }
  note_last_output(pump.pending.data(), start, script);
  if (script && !DisplayGone)
    heap_taken(start + list_line_cost * lines);
  log_raw(pump.pending.data(), start, lines, escapes);
  pump.pending.erase(0, start);
  pump.scanned = pump.pending.size();
  if (script && !DisplayGone && pump.pending.size() > pump.shown_raw)
    show_bytes(pump, pump.pending.data() + pump.shown_raw, pump.pending.size() - pump.shown_raw,
               false);
}

// The end of the output, or a read error: what is left is the last line,
// an empty one when the output ended with a newline. Then the pipe goes
// back to the caller.
void pump_finish(pump_t &pump, int fd, void *fdptr, bool script) {
  pump_whole_line(pump, pump.pending.data(), pump.pending.size(), script);
  Fl::remove_fd(fd);
  close(fd);
  pump = pump_t();
  *static_cast<int *>(fdptr) = 0;
}

// One read per readiness call, whatever the pipe holds (up to its usual
// capacity, so that a chatty child costs few turns of the loop), and every
// whole line in it handled before the loop gets control back.
void pump_read(int fd, void *fdptr, pump_t &pump, bool script) {
  pump_attach(pump, fd);
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  auto handle = [&] {
    if (n > 0) {
      pump.pending.append(buffer, static_cast<size_t>(n));
      pump_lines(pump, script);
    } else {
      pump_finish(pump, fd, fdptr, script);
    }
  };
  bool follow = !DisplayGone && list_follows();
  if (script && !DisplayGone)
    change_list(handle);
  else
    handle();
  log_flush();
  show_log_gap();
  if (follow)
    change_list(scroll_to_end);
}

void close_range_or_loop(unsigned first, unsigned last) {
  if (close_range(first, last, 0) == 0)
    return;
  long max = sysconf(_SC_OPEN_MAX);
  unsigned end = std::min<unsigned>(last, max > 0 ? static_cast<unsigned>(max) : 65536U);
  for (unsigned fd = first; fd <= end; fd++)
    close(static_cast<int>(fd));
}

// In a child: the X connection, the log and any other descriptor of ours
// must not outlive us in a daemon that a script leaves behind.
void close_own_descriptors() {
  unsigned from = 3;
  for (int fd : inherited_fds) {
    if (static_cast<unsigned>(fd) > from)
      close_range_or_loop(from, static_cast<unsigned>(fd) - 1);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range_or_loop(from, ~0U);
}

// A child starts as if from a fresh shell: every signal at its default and
// none blocked, whatever we hold or ignore.
void child_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; sig++)
    sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Child side of both runners: the pipe's write end becomes stdout and stderr,
// and a prompt reads end of file instead of waiting for an answer nobody can
// see. It runs after vfork() and so keeps to system calls, without stdio;
// only a failed dup, never seen in practice, asks strerror for its message.
void child_redirect(const int fds[2]) {
  child_signals();
  // A session of its own: the terminal's signals and hang-up reach only us,
  // who hold them, and a prompt on /dev/tty fails instead of waiting.
  setsid();
  close(fds[0]);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd > 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) {
    const char *what = strerror(errno);
    const char head[] = "tuv: Unable to dup - ";
    if (write(2, head, sizeof head - 1) >= 0 && write(2, what, strlen(what)) >= 0)
      (void)!write(2, "\n", 1);
    _exit(1);
  }
  close(fds[1]);
  close_own_descriptors();
}

// The child's environment, made before vfork(): ours without the entries
// that begin with one of DROP (a null-ended list), then EXTRA ("NAME=value")
// when given, then the end mark.
std::vector<char *> child_environment(const char *const *drop, char *extra) {
  std::vector<char *> env;
  for (char **e = environ; *e != nullptr; e++) {
    bool dropped = false;
    for (const char *const *d = drop; *d != nullptr && !dropped; d++)
      dropped = strncmp(*e, *d, strlen(*d)) == 0;
    if (!dropped)
      env.push_back(*e);
  }
  if (extra != nullptr)
    env.push_back(extra);
  env.push_back(nullptr);
  return env;
}

pid_t wait_child(pid_t pid, int *status) {
  pid_t r;
  do
    r = waitpid(pid, status, 0);
  while (r < 0 && errno == EINTR);
  return r;
}

// Between vfork() and exec the child shares our memory: a handler of ours
// must not run there. Everything is blocked across the vfork; the child
// clears its own mask once its handlers are back at their defaults.
void block_signals(sigset_t *old) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, old);
}

void restore_signals(const sigset_t *old) {
  sigprocmask(SIG_SETMASK, old, nullptr);
}

// A line of our own in the list and the log.
void log_note(const std::string &text) {
  if (!DisplayGone)
    add_detail(text);
  log_line(text);
}

// How long the output may go on after the child has ended: a short-lived
// helper of a script may still be writing what belongs to it. A process
// that holds the pipe longer is left to itself.
const double output_grace = 5;
// How often the child is looked at while its output goes on.
const double child_check = 0.1;

double seconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Whether the unit's child has ended, without reaping it. One that cannot
// be waited for will never end for us either.
bool child_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == pid;
}

// The child has ended, its output has not: what came ends the unit's
// output, the list and the log say why, and the pipe is only logged from
// now on.
void leave_output(int &fd) {
  bool script = Unit.pump == log_cb;
  pump_t &pump = script ? script_pump : rpm_pump;
  Fl::remove_fd(fd);
  pump_attach(pump, fd);
  pump_whole_line(pump, pump.pending.data(), pump.pending.size(), script);
  pump = pump_t();
  keep_logging(fd, [](const char *data, size_t size) {
    log_bytes(data, size, true);
    log_flush();
  });
  fd = 0;
  const char *format =
      // TRANSLATORS: %s is a product's name or the rpm program's path.
      tr_format("A process started by %s still holds its output; the removal goes on.");
  char text[1024];
  snprintf(text, sizeof text, format, Unit.name);
  log_note(text);
}

// Serves the unit's output until it ends, or until the grace after the
// child's end is over; WAIT(seconds) waits for the output for at most that
// long and handles it.
template <class Wait> void drain_output(int &fd, Wait wait) {
  double leave_at = -1;
  while (fd != 0) {
    if (leave_at < 0 && child_ended(Unit.pid))
      leave_at = seconds_now() + output_grace;
    double left = leave_at < 0 ? child_check : leave_at - seconds_now();
    if (left <= 0)
      leave_output(fd);
    else
      wait(left);
  }
}

// Spins the event loop until the pump reports the end of the output.
void pump_output(int &fd, Fl_FD_Handler pump, pid_t pid, const char *name) {
  Unit = {pid, &fd, pump, name};
  Fl::add_fd(fd, FL_READ, pump, &fd);
  UninstallWindow->cursor(FL_CURSOR_WAIT);
  // Fl::wait() without a time returns at once, handling nothing, while no
  // window is shown; the pump must be served whatever the window does.
  drain_output(fd, [](double seconds) { Fl::wait(seconds); });
  Unit.fd = nullptr;
}

// The unit's child is reaped: nothing is left to finish.
pid_t reap_unit(pid_t pid, int *status) {
  pid_t r = pid > 0 ? wait_child(pid, status) : -1;
  Unit = {};
  return r;
}

void script_path(const gui_dist_t *dist, char *command, size_t size) {
  if (dist->filename != nullptr)
    snprintf(command, size, "%s%s", software_prefix, dist->filename);
  else
    snprintf(command, size, "%s%s.remove", software_prefix, dist->product.c_str());
}

// What a unit starts: the program (a path, or with search a bare name
// looked up on the search path), its arguments and environment, the pump
// for its output, and its name for a failure line.
struct child_t {
  const char *program;
  char *const *argv;
  char *const *envp;
  bool search;
  Fl_FD_Handler pump;
  const char *name;
};

// No child could be started: the list says why, and so does the error pane.
void start_failed(const char *name, int err) {
  start_errno = err;
  // TRANSLATORS: followed by a space, the product's name and a colon.
  add_detail(std::string(gettext("Unable to remove")) + " " + name + ":");
  add_detail(std::string("\t") + strerror(err));
}

// Both runners: a child with its output on a pipe, pumped into the list and
// the log until it ends, then reaped. Returns 0 with the wait status in
// *status, -1 when no pipe could be made, -2 when no child could be started
// or waited for.
int run_child(const child_t &child, int *status) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    int err = errno;
    fprintf(stderr, "tuv: Unable to pipe - %s\n", strerror(err));
    start_failed(child.name, err);
    return -1;
  }
  // fork() copies the page tables of the whole process and makes each page
  // we touch afterwards fault once: with many scripts that was half of the
  // removal's time. The child shares our memory until its exec.
  sigset_t mask;
  block_signals(&mask);
  pid_t pid = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  if (pid == 0) {
    // Calls that keep to system calls; see child_redirect.
    child_redirect(fds); // NOLINT(clang-analyzer-unix.Vfork)
    if (child.search)
      execvpe(child.program, child.argv, child.envp);
    else
      execve(child.program, child.argv, child.envp);
    start_errno = errno; // NOLINT(clang-analyzer-unix.Vfork): read by the parent
    _exit(errno);
  }
  restore_signals(&mask);
  if (pid < 0) {
    start_failed(child.name, errno);
    close(fds[0]);
    close(fds[1]);
    return -2;
  }
  close(fds[1]);
  pump_output(fds[0], child.pump, pid, child.name);
  pid_t waited = reap_unit(pid, status);
  UninstallWindow->cursor(FL_CURSOR_DEFAULT);
  return waited < 0 ? -2 : 0;
}

int run_script(const gui_dist_t *dist, char *command) {
  // The C locale whatever the user's LC_ALL or LC_* say.
  static char lang_c[] = "LANG=C";
  static const char *const locale_vars[] = {"LANG=", "LC_", nullptr};
  std::vector<char *> env = child_environment(locale_vars, lang_c);
  char now[] = "now";
  char *argv[] = {command, now, nullptr};
  int status = 0;
  if (run_child({command, argv, env.data(), false, log_cb, dist->name.c_str()}, &status) != 0)
    return 1;
  return status;
}

// Whether x declares a dependency on y (requires or incompatible: either
// way x must go first).
bool requires(const gui_dist_t *x, const gui_dist_t *y) {
  return std::any_of(x->depends.begin(), x->depends.end(),
                     [y](const gui_depend_t &d) { return d.product == y->product; });
}

std::vector<char *> rpm_arguments(const gui_dist_list &packages) {
  std::vector<char *> args;
  args.push_back(strdup("rpm"));
  args.push_back(strdup("-evv"));
  std::transform(packages.begin(), packages.end(), std::back_inserter(args),
                 [](const gui_dist_t *dist) { return strdup(rpm_identifier(dist).c_str()); });
  args.push_back(nullptr);
  return args;
}

// What a query prints, whole; it goes neither to the list nor to the log.
std::string query_output;

void collect_cb(int fd, void *fdptr) {
  char buffer[8192];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  if (n > 0) {
    query_output.append(buffer, static_cast<size_t>(n));
    return;
  }
  Fl::remove_fd(fd);
  close(fd);
  *static_cast<int *>(fdptr) = 0;
}

// Of PACKAGES, those rpm still lists after an erase that failed part way
// (rpm goes on with the others when one package's script fails); every one
// when rpm cannot tell.
std::set<const gui_dist_t *> still_listed(const char *program, const gui_dist_list &packages) {
  std::set<const gui_dist_t *> listed(packages.begin(), packages.end());
  std::vector<char *> args = {strdup("rpm"), strdup("-q"), strdup("--qf"), strdup("%{NAME}\n")};
  std::transform(packages.begin(), packages.end(), std::back_inserter(args),
                 [](const gui_dist_t *dist) { return strdup(rpm_identifier(dist).c_str()); });
  args.push_back(nullptr);
  static const char *const no_library_path[] = {"LD_LIBRARY_PATH=", nullptr};
  std::vector<char *> env = child_environment(no_library_path, nullptr);
  query_output.clear();
  int status = 0;
  bool ran = run_child({program, args.data(), env.data(), true, collect_cb, program}, &status) == 0;
  for (char *arg : args)
    free(arg);
  // rpm's status counts the packages it did not find; a signal says nothing.
  if (!ran || !WIFEXITED(status))
    return listed;
  std::set<std::string> names;
  std::istringstream lines(query_output);
  for (std::string name; std::getline(lines, name);)
    names.insert(name);
  for (const gui_dist_t *dist : packages)
    if (names.count(dist->product) == 0)
      listed.erase(dist);
  return listed;
}

std::string log_not_written() {
  char text[1024];
  // TRANSLATORS: %1$s is the log's path, %2$s why it was not written.
  snprintf(text, sizeof text, tr_format("The log %1$s was not written: %2$s"), log_path,
           log_problem.c_str());
  return text;
}

// Records the first product that failed and how, for the error pane.
void note_failure(const std::string &product, int status) {
  std::string how =
      start_errno != 0 ? ended_how(-1) + ": " + strerror(start_errno) : ended_how(status);
  char text[4096];
  // TRANSLATORS: on the error pane; %1$s is the product whose removal failed,
  // %2$s how its removal script ended ("ended with error code 3", "was stopped
  // by signal 9", "could not be started: ...").
  snprintf(text, sizeof text, tr_format("%1$s %2$s."), product.c_str(), how.c_str());
  failed_text = text;
}

// The same for a database's packages: SENTENCE, a format, says which, and
// takes how the package program ended.
void note_package_failure(const char *sentence, int status) {
  std::string how = start_errno != 0 ? package_program_how(-1) + ": " + strerror(start_errno)
                                     : package_program_how(status);
  char text[4096];
  snprintf(text, sizeof text, sentence, how.c_str());
  failed_text = text;
}

// Keeps a non-empty log of an earlier run as uninstall.log.1; false when it
// is there and could not be kept, so it must not be emptied.
bool keep_earlier_log() {
  struct stat st;
  if (lstat(log_path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return true;
  return rename(log_path, earlier_log_path) == 0;
}

// Why what is at the log's path must not be written, or nullptr. A link or
// another kind of file would send root's writes wherever it points.
const char *unfit_log(const struct stat &st) {
  if (S_ISLNK(st.st_mode))
    return gettext("it is a symbolic link");
  if (!S_ISREG(st.st_mode))
    return gettext("it is not a regular file");
  if (st.st_nlink > 1)
    return gettext("it has more than one name");
  return nullptr;
}

// The log's descriptor, or -1 with log_problem set. O_NONBLOCK: opening a
// FIFO must not wait for a reader.
int open_log() {
  bool may_empty = keep_earlier_log();
  int fd =
      open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
           0644);
  int err = errno;
  struct stat st;
  const char *unfit = nullptr;
  if (fd >= 0 ? fstat(fd, &st) == 0 : lstat(log_path, &st) == 0)
    unfit = unfit_log(st);
  if (fd >= 0 && unfit == nullptr) {
    // An earlier log that could not be kept is appended to instead.
    int ignored = may_empty ? ftruncate(fd, 0) : 0;
    (void)ignored;
    fcntl(fd, F_SETFL, O_APPEND);
    if ((st.st_mode & 07777 & ~0644U) != 0)
      fchmod(fd, st.st_mode & 0644);
    return fd;
  }
  if (fd >= 0)
    close(fd);
  log_problem = unfit != nullptr ? unfit : strerror(err);
  if (unfit != nullptr)
    add_detail(log_not_written());
  return -1;
}

// A unit's lines are on disk before the next unit starts.
void unit_end() {
  log_sync();
  show_log_gap();
}

// Each unit starts with a clean slate: a write that failed before (a full
// disk) is tried again.
void unit_start() {
  start_errno = 0;
  last_output.clear();
  if (Log != nullptr)
    Log->clear();
}

// The log holds one removal, the latest: what a reader finds there is what
// the last run did, never the lines of two runs mixed. The run before it is
// kept beside it (uninstall.log.1), so a failure survives one retry.
void log_start() {
  log_problem.clear();
  log_lines = 0;
  log_lines_written = 0;
  log_gap_from = 0;
  log_gap_why.clear();
  log_gap_shown = false;
  int fd = open_log();
  if (fd < 0)
    return;
  log_buf = new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out, 8192);
  Log = new std::ostream(log_buf);
}

void log_finish() {
  log_sync();
  delete Log;
  Log = nullptr;
  delete log_buf;
  log_buf = nullptr;
}

// The log's foot, and the log closed.
void log_end(const std::string &outcome, const leftovers_t *left = nullptr) {
  log_lines_of(
      audit_finish(outcome, stop_logging_strays(),
                   left != nullptr ? leftover_log_lines(*left) : std::vector<std::string>(),
                   left != nullptr ? leftover_record(*left) : ""));
  log_finish();
}

int remove_scripts(const gui_dist_list &selected, gui_dist_list &removed) {
  // The step counts what the bar counts, products and packages alike: "4 of
  // 11" stands over a bar 3/11 full.
  int step = Progress;
  const auto units = static_cast<int>(Installed.size());
  for (gui_dist_t *dist : selected) {
    // Positional, so that a translation may order them as it needs; one that
    // asks for other arguments (a planted catalog) is not used.
    // TRANSLATORS: %1$s is the product's name (e.g. Tarvel Base), %2$d which
    // step this is and %3$d how many products and packages are removed ("3
    // of 6"); keep all three, in the order the sentence needs.
    const char *format = tr_format("Removing %1$s (%2$d of %3$d)...");
    const std::string label = progress_label(
        RemovePercent, format, dist->name.empty() ? dist->product : dist->name, ++step, units);
    RemovePercent->value(static_cast<float>(100.0 * Progress / units));
    RemovePercent->redraw();
    set_bar_label(label.c_str());
    Pane[1]->redraw();
    int error = remove_dist(dist);
    std::string unit = (dist->name.empty() ? dist->product : dist->name) +
                       (dist->version.empty() ? "" : " " + dist->version);
    log_lines_of(audit_unit(unit, error, start_errno));
    if (error != 0) {
      note_failure(dist->name.empty() ? dist->product : dist->name, error);
      audit_failure = unit + ": " + audit_how(error, start_errno);
      return error;
    }
    removed.push_back(dist);
    Progress++;
    if (HeldSignal != 0)
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------- interruptions

// Why the removal stopped: in the list, and in English in the log's foot.
void note_stop(const std::string &text, const std::string &outcome) {
  if (!DisplayGone)
    add_detail(text);
  log_end(outcome);
}

// HUP, INT, QUIT and TERM during a removal: a closed terminal or a logout
// must not leave a script half done. As rpm does for a transaction, the
// request waits until the running unit has ended. One that whoever started
// us ignores (nohup) stays ignored.
const int held_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction held_before[std::size(held_signals)];

void hold_signal(int sig) {
  if (HeldSignal == 0)
    HeldSignal = sig;
}

void hold_signals() {
  struct sigaction hold {};
  hold.sa_handler = hold_signal;
  hold.sa_flags = SA_RESTART;
  sigemptyset(&hold.sa_mask);
  for (size_t i = 0; i < std::size(held_signals); i++) {
    sigaction(held_signals[i], nullptr, &held_before[i]);
    if (held_before[i].sa_handler != SIG_IGN)
      sigaction(held_signals[i], &hold, nullptr);
  }
}

void release_signals() {
  for (size_t i = 0; i < std::size(held_signals); i++)
    sigaction(held_signals[i], &held_before[i], nullptr);
}

[[noreturn]] void end_interrupted() {
  int sig = HeldSignal;
  const char *name = sigabbrev_np(sig);
  std::string signal = std::string("SIG") + (name != nullptr ? name : std::to_string(sig));
  // TRANSLATORS: followed by a space and the signal's name (SIGTERM).
  note_stop(std::string(gettext("Removal stopped by signal")) + " " + signal + ": " +
                // TRANSLATORS: follows the signal's name and a colon.
                gettext("nothing more is removed."),
            "stopped by signal " + signal);
  exit(128 + sig);
}

// The X server is gone (the session ended): the running unit is finished
// with its output still logged, and nothing more is removed. Outside a
// removal the toolkit's own handler ends the program as before.
XIOErrorHandler toolkit_io_error = nullptr;

// Without the toolkit: the pipe stays non-blocking, so poll() does the
// waiting.
void finish_unit() {
  if (Unit.fd != nullptr && *Unit.fd != 0)
    drain_output(*Unit.fd, [](double seconds) {
      pollfd pipe{*Unit.fd, POLLIN, 0};
      if (poll(&pipe, 1, static_cast<int>(seconds * 1000) + 1) > 0)
        Unit.pump(*Unit.fd, Unit.fd);
    });
  int status = 0;
  if (Unit.pid > 0)
    wait_child(Unit.pid, &status);
}

int display_lost(Display *display) {
  if (!Removing || DisplayGone)
    return toolkit_io_error != nullptr ? toolkit_io_error(display) : 0;
  DisplayGone = true;
  finish_unit();
  log_end("the display was lost");
  _exit(1);
}

} // namespace

const std::string &unit_last_output() {
  return last_output;
}

std::string log_incomplete_text() {
  if (!log_problem.empty())
    return log_not_written();
  if (log_gap_from == 0)
    return "";
  char text[1024];
  // TRANSLATORS: %1$s is the log's path, %2$zu the number of its first line
  // that may be missing, %3$s the system's reason (e.g. "No space left on
  // device").
  snprintf(text, sizeof text, tr_format("The log %1$s is incomplete from line %2$zu on: %3$s"),
           log_path, log_gap_from, log_gap_why.c_str());
  return text;
}

std::string not_root_text() {
  std::string exe = running_program();
  if (exe.empty())
    exe = installed_program;
  char how[2048];
  snprintf(how, sizeof how,
           // TRANSLATORS: after "You must be logged in as root..."; %s is the
           // program's path. The menu entry's name as the menu shows it, with
           // non-breaking spaces, so that it is never broken across lines.
           tr_format("Start the uninstaller of Tarvel for Linux from the desktop's menu, "
                     "\"Uninstall\u00a0Tarvel\u00a0for\u00a0Linux\", which asks for an "
                     "administrator's password, or in a terminal with:\npkexec %s"),
           exe.c_str());
  return std::string(gettext("You must be logged in as root to run uninstall!")) + "\n" + how;
}

// The launcher beside the program, in its place: its status is the one the
// person's removal ends with. Returns only when it cannot be started.
void start_launcher(const char *argv0) {
  std::string launcher = program_dir(argv0) + "tuv-uninstall-launcher";
  fl_close_display();
  execl(launcher.c_str(), launcher.c_str(), static_cast<char *>(nullptr));
  perror(("tuv: " + launcher).c_str());
}

void close_refused() {
  BusyNote->show();
}

int leave_status() {
  return RemovalFailed ? 1 : 0;
}

void end_program(int status) {
  hand_over_clipboard();
  exit(status);
}

void ensure_std_descriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  std::set<int> open = open_descriptors();
  inherited_fds.assign(open.upper_bound(2), open.end());
}

void log_cb(int fd, void *fdptr) {
  pump_read(fd, fdptr, script_pump, true);
}

void log_rpm_debug_cb(int fd, void *fdptr) {
  pump_read(fd, fdptr, rpm_pump, false);
}

namespace {

// A package's erase has started: it is listed, and the bar shows the units
// before it as done. The bar stays short of full until the last unit ends.
void rpm_count(const std::string &id) {
  if (!rpm_counted.insert(id).second)
    return;
  Progress++;
  double units = static_cast<double>(Installed.size());
  RemovePercent->value(static_cast<float>(std::min<double>(Progress, units - 1) * 100.0 / units));
  Pane[1]->redraw();
  if (Progress == 0)
    add_detail("Cleaning up / removing...");
  add_detail(id);
}

} // namespace

void rpm_marker_line(const std::string &sbuf) {
  bool erase = sbuf.find(start_tag0) != std::string::npos;
  if (!erase && sbuf.find(start_tag1) == std::string::npos)
    return;
  size_t space_pos = sbuf.find(' ', tag_length);
  std::string id = sbuf.size() > tag_length ? sbuf.substr(tag_length, space_pos - tag_length) : "";
  if (erase) {
    rpm_marks_erases = true;
    rpm_count(id);
  } else if (!rpm_marks_erases) {
    rpm_announced.push_back(id);
  }
}

void rpm_run_start() {
  rpm_marks_erases = false;
  rpm_announced.clear();
  rpm_counted.clear();
}

void rpm_run_end(bool succeeded) {
  if (succeeded && !rpm_marks_erases)
    for (const std::string &id : rpm_announced)
      rpm_count(id);
  rpm_run_start();
}

int remove_dist(const gui_dist_t *dist) {
  char command[1024];
  unit_start();
  snprintf(command, sizeof command, "**** %s ****", dist->name.c_str());
  add_detail(command);
  log_line(command);
  script_path(dist, command, sizeof command);
  int status = run_script(dist, command);
  unit_end();
  return status;
}

int remove_rpms(const char *program, const gui_dist_list &packages) {
  if (packages.empty())
    return 0;
  // TRANSLATORS: the progress bar's label while rpm erases packages.
  set_bar_label(gettext("Removing packages…"));
  unit_start();
  std::vector<char *> args = rpm_arguments(packages);
  static const char *const no_library_path[] = {"LD_LIBRARY_PATH=", nullptr};
  std::vector<char *> env = child_environment(no_library_path, nullptr);
  // Each package adds one as its erase starts; the run's first one only
  // brings the bar up to the units finished before it (the last script is
  // counted but not yet shown), and each later one adds a package.
  Progress--;
  rpm_run_start();
  int status = 0;
  int result =
      run_child({program, args.data(), env.data(), true, log_rpm_debug_cb, program}, &status);
  for (char *arg : args)
    free(arg);
  rpm_run_end(result == 0 && status == 0);
  unit_end();
  if (result == -1)
    Progress++; // no pipe, no run: the count stands as it was
  // An erase that failed, was killed or never started removed nothing.
  return result != 0 ? result : status;
}

int remove_packages(const char *program, const gui_dist_list &packages, const char *failed,
                    gui_dist_list &removed) {
  int error = remove_rpms(program, packages);
  if (error != 0)
    note_package_failure(failed, error);
  // An erase that never started removed nothing; one that ran may have
  // removed some.
  if (error != 0 && (error < 0 || start_errno != 0))
    return error;
  std::set<const gui_dist_t *> listed;
  if (error != 0)
    listed = still_listed(program, packages);
  std::copy_if(packages.begin(), packages.end(), std::back_inserter(removed),
               [&listed](const gui_dist_t *dist) { return listed.count(dist) == 0; });
  return error;
}

// remove_packages, and the group's end recorded; GROUP names it in English,
// FAILED on the error pane.
int remove_group(const char *program, const gui_dist_list &packages, const char *failed,
                 const char *group, gui_dist_list &removed) {
  int error = remove_packages(program, packages, failed, removed);
  if (packages.empty())
    return error;
  std::string ids;
  for (const gui_dist_t *dist : packages)
    ids += " " + rpm_identifier(dist);
  log_lines_of(audit_unit(group + (":" + ids), error, start_errno));
  if (error != 0)
    audit_failure = group + (": " + audit_how(error, start_errno));
  return error;
}

std::string log_notice() {
  std::string incomplete = log_incomplete_text();
  return incomplete.empty() ? std::string(gettext("Log:")) + " " + log_path : incomplete;
}

// Puts each product in front of every product it names. From the back, each
// entry is swapped with any earlier entry it names, so it moves forward; an
// entry that has already been moved past this one (prev) is not moved back
// again, which is what ends a cycle instead of swapping its members for ever.
void sort_by_req(gui_dist_list &selected) {
  if (selected.empty())
    return;
  std::set<const gui_dist_t *> prev;
  for (auto i = std::prev(selected.end());; --i) {
    prev.clear();
    for (auto j = i; j != selected.begin();) {
      --j;
      if (prev.count(*j) != 0 || !requires(*i, *j))
        continue;
      prev.insert(*i);
      std::swap(*i, *j);
      j = i;
    }
    if (i == selected.begin())
      return;
  }
}

// The welcome pane lists the same plan that a removal then works through.
void plan_removal(gui_dist_list &selected, gui_dist_list &selected_rpm,
                  gui_dist_list &selected_rpm_sys) {
  for (gui_dist_t *dist : Installed) {
    if (dist->type == PACKAGE_PORTABLE)
      selected.push_back(dist);
    else if (dist->type == PACKAGE_RPM)
      selected_rpm.push_back(dist);
    else if (dist->type == PACKAGE_RPM_SYSTEM)
      selected_rpm_sys.push_back(dist);
  }
  sort_by_req(selected);
}

namespace {

// What did not go after a failure: the scripts stop at the one that failed,
// so the first script left is that one, and if it ran it took part of its
// product with it; the rest is still installed.
void sort_what_is_left(outcome_t &outcome, std::initializer_list<const gui_dist_list *> plan) {
  std::set<const gui_dist_t *> gone(outcome.removed.begin(), outcome.removed.end());
  for (const gui_dist_list *units : plan)
    std::copy_if(units->begin(), units->end(), std::back_inserter(outcome.remaining),
                 [&gone](const gui_dist_t *dist) { return gone.count(dist) == 0; });
  auto first = outcome.remaining.begin();
  if (first != outcome.remaining.end() && (*first)->type == PACKAGE_PORTABLE && start_errno == 0) {
    outcome.partly.push_back(*first);
    outcome.remaining.erase(first);
  }
}

} // namespace

void update_control(int /*from*/) {
  if (Wizard->value() != Pane[1])
    return;
  CancelButton->deactivate();
  CancelButton->label(gettext("Close"));
  auto started = std::chrono::steady_clock::now();
  gui_dist_list selected, selected_rpm, selected_rpm_sys;
  plan_removal(selected, selected_rpm, selected_rpm_sys);
  if (Log == nullptr)
    log_start();
  log_lines_of(audit_start(selected.size(), selected_rpm.size(), selected_rpm_sys.size()));
  Removing = true;
  hold_signals();
  outcome_t outcome;
  int error = remove_scripts(selected, outcome.removed);
  if (error == 0 && HeldSignal == 0)
    error = remove_group(
        suite_rpm, selected_rpm,
        // TRANSLATORS: on the error pane; %s says how the package program
        // ended ("the package program ended with error code 1").
        tr_format("The packages of the Tarvel package database could not be removed (%s)."),
        "the packages of the Tarvel database", outcome.removed);
  if (error == 0 && HeldSignal == 0)
    error = remove_group("rpm", selected_rpm_sys,
                         // TRANSLATORS: on the error pane; "Quendrasol" is the
                         // vendor's name; %s as in "The packages of the Tarvel
                         // package database could not be removed (%s).".
                         tr_format("The packages of Quendrasol in the system's package "
                                   "database could not be removed (%s)."),
                         "the Quendrasol packages of the system database", outcome.removed);
  if (HeldSignal != 0)
    end_interrupted();
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  release_signals();
  Removing = false;
  outcome.left =
      find_leftovers(suite_roots, uninstaller_files(running_program()), leftover_max_entries,
                     leftover_max_seconds, leftover_max_path_bytes);
  log_end(error == 0 ? "success" : "failed: " + audit_failure, &outcome.left);
  RemovalFailed = error != 0;
  RemovePercent->value(100);
  RemovePercent->redraw();
  outcome.log_text = log_notice();
  if (error != 0) {
    set_bar_label(gettext("Removal Failed!"));
    sort_what_is_left(outcome, {&selected, &selected_rpm, &selected_rpm_sys});
    outcome.failed = failed_text;
    outcome.has_log = log_problem.empty();
    outcome.last_output = last_output;
    show_failure(outcome);
    Wizard->value(Pane[3]);
  } else {
    set_bar_label(gettext("Removal Complete"));
    show_success(outcome);
  }
  Pane[1]->redraw();
  CancelButton->activate();
  fl_beep(FL_BEEP_DEFAULT);
  next_cb(nullptr, nullptr);
}

void next_cb(Fl_Button *, void *) {
  Wizard->next();
  update_control(1);
}

namespace {

// The program's icon on every window from here on, alerts included: a
// window manager on a scaled desktop picks from the larger sizes, once the
// scale is known.
void set_window_icons() {
  std::vector<const Fl_RGB_Image *> icons = {
      new Fl_RGB_Image(ICON16_pixel_data, 16, 16, 4, 0),
      new Fl_RGB_Image(ICON22_pixel_data, 22, 22, 4, 0),
      new Fl_RGB_Image(ICON48_pixel_data, 48, 48, 4, 0),
      new Fl_RGB_Image(ICON64_pixel_data, 64, 64, 4, 0),
      new Fl_RGB_Image(ICON96_pixel_data, 96, 96, 4, 0),
  };
  const int icon_sizes[] = {16, 22, 48, 64, 96};
  for (Fl_RGB_Image *icon : scaled_icons(icon_sizes, 5))
    icons.push_back(icon);
  Fl_Window::default_icons(icons.data(), static_cast<int>(icons.size()));
  // The toolkit keeps copies; the process ends inside a callback, so ours
  // would never be freed after the event loop.
  for (const Fl_RGB_Image *icon : icons)
    delete icon;
}

} // namespace

int main(int argc, char **argv) {
  ensure_std_descriptors();
  // pkexec keeps its caller's mask: a blocked signal would never come, the
  // bus's watchdog and the held ones among them. Ignored ones stay ignored.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored, it is inherited through exec and makes every child unwaitable.
  signal(SIGCHLD, SIG_DFL);
  char empty_name[] = "";
  char *no_args[] = {empty_name, nullptr};
  if (argc < 1 || argv[0] == nullptr)
    argv = no_args;
  drop_unsafe_variables();
  drop_path_locales();
  keep_xauthority_copy();
  Fl::background(230, 230, 230);
  Fl::scheme("gtk+");
  set_gettext(argv);
  set_window_icons();
  // Everything of our own directory is found by now; scripts must not run
  // in a directory that whoever started us chose.
  if (chdir("/") != 0) {
    perror("tuv: Unable to change to /");
    return 1;
  }
  open_display_or_end();
  // Built and scaled before any alert, so that every alert has the scale the
  // window has on this screen.
  make_window();
  follow_desktop_scale(UninstallWindow);
  // Before anything that reads the system: a user who is not root must be
  // told so, not that a database could not be read.
  if (getuid() != 0) {
    // TRANSLATORS: a button of the alert that the uninstaller must run as
    // root; it asks for the administrator's password and starts the removal.
    if (literal_alert(not_root_text(), alert_sign::error, gettext("Remove as Administrator…")))
      start_launcher(argv[0]);
    return 1;
  }
  take_removal_lock();
  // The desktop's bus is looked up, and any address it gives connected to,
  // only by a root that holds the lock: nothing of it before these checks.
  a11y_start();
  // They run while the bridge and the window's pane get ready.
  start_package_queries();
  Pane[0]->show();
  gui_get_installed(true);
  if (Installed.empty()) {
    // Nothing to do is no failure: the information sign, not the error's.
    literal_alert(gettext("No software found to remove!"), alert_sign::information);
    exit(1);
  }
  gui_dist_list selected, selected_rpm, selected_rpm_sys;
  plan_removal(selected, selected_rpm, selected_rpm_sys);
  fill_welcome_list(selected, selected_rpm, selected_rpm_sys);
  // Now that the desktop's scale is known, its larger sizes too.
  set_window_icons();
  UninstallWindow->xclass(window_class);
  UninstallWindow->show();
  mark_window_pid(fl_xid(UninstallWindow));
  note_lock_window(fl_xid(UninstallWindow));
  while (!UninstallWindow->visible())
    Fl::wait();
  focus_without_wm(UninstallWindow);
  // A dead X server is met as EPIPE, so that the handler below runs.
  signal(SIGPIPE, SIG_IGN);
  toolkit_io_error = XSetIOErrorHandler(display_lost);
  Fl::run();
  return 0;
}
