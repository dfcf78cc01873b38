// Start-up and the removal engine: scripts in dependency order, then the
// packages of the suite's database, then the vendor's system packages.
#include "gui-common.h"
#include "uninst-desktop.h"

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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iterator>
#include <libintl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int Progress = 0;
std::ostream *Log = nullptr;

namespace {

const char log_path[] = "/var//opt/tarvel/log/uninstall.log";
const char earlier_log_path[] = "/var//opt/tarvel/log/uninstall.log.1";
const char software_prefix[] = "/etc/opt/tarvel/software/";
const char suite_rpm[] = "/opt/tarvel/bin/rpm";
const char start_tag0[] = "D: ========== +++";
const char start_tag1[] = "D: ========== ---";
const size_t tag_length = 18;

// Descriptors the program was started with; children inherit those and
// nothing else of ours.
std::vector<int> inherited_fds;

// Why the current unit's child never ran (an errno), 0 when it did. A vfork
// child sets it before it gives up, in the memory it shares with us.
int start_errno = 0;
// What failed and how, for the error pane.
std::string failed_unit;
std::string failed_how;

// The uninstall log's buffer, over a descriptor of our own; it owns the
// descriptor. Log writes through it.
__gnu_cxx::stdio_filebuf<char> *log_buf = nullptr;
// Why the log is not written, "" while it is.
std::string log_problem;

// What a pump keeps between readiness calls: the stream over one pipe.
struct pump_t {
  __gnu_cxx::stdio_filebuf<char> *filebuf = nullptr;
  std::istream *is = nullptr;
};
pump_t script_pump;
pump_t rpm_pump;

// bottomline() walks every line to find the last one; the browser already
// keeps its total height, so scrolling to the end can cost nothing.
struct browser_end : Fl_Browser {
  static int end_position(Fl_Browser *b) {
    int x = 0, y = 0, w = 0, h = 0;
    (b->*(&browser_end::bbox))(x, y, w, h);
    return (b->*(&browser_end::full_height))() - h;
  }
};

void scroll_to_end() {
  RemoveLog->position(std::max(0, browser_end::end_position(RemoveLog)));
}

// The toolkit marks the list's area of the window on every line, and the
// next Fl::wait() repaints it: every visible row, for each line. That costs
// the X server many times what the line costs us, so a chatty child would
// run at the speed of the screen. When the list's marks are all the window
// has pending, they are dropped; a shown list is repainted whole once per
// frame instead, a hidden one when it is shown.
const double list_frame = 1.0 / 60;
bool list_repaint_due = false;

void repaint_list(void *) {
  list_repaint_due = false;
  RemoveLog->redraw();
}

template <class Change> void change_list(Change change) {
  bool quiet = UninstallWindow->damage() == 0;
  change();
  if (!quiet)
    return;
  for (Fl_Widget *w = RemoveLog; w != nullptr; w = w->parent())
    w->clear_damage();
  if (RemoveLog->visible_r() != 0 && !list_repaint_due) {
    list_repaint_due = true;
    Fl::add_timeout(list_frame, repaint_list);
  }
}

void pump_detach(pump_t &pump) {
  delete pump.is;
  delete pump.filebuf;
  pump.is = nullptr;
  pump.filebuf = nullptr;
}

void pump_attach(pump_t &pump, int fd) {
  if (pump.filebuf != nullptr && pump.filebuf->is_open() && pump.filebuf->fd() == fd)
    return;
  if (pump.filebuf != nullptr) {
    pump.filebuf->close();
    pump_detach(pump);
  }
  pump.filebuf = new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::in, 8192);
  pump.is = new std::istream(pump.filebuf);
}

void log_line(const std::string &sbuf) {
  if (Log == nullptr || !Log->good())
    return;
  Log->write(sbuf.data(), static_cast<std::streamsize>(sbuf.size()));
  Log->put('\n');
  Log->flush();
}

// FLTK draws a line of the list in one X request, and a request larger than
// the server takes (a line of some megabytes) ends the connection and the
// program once the list shows it. So a longer line goes on in further
// entries of at most this many bytes, each cut between characters.
const size_t detail_max = 16384;

// Bytes of text, at most detail_max, that end between two UTF-8 characters.
size_t detail_piece(const char *text, size_t length) {
  if (length <= detail_max)
    return length;
  size_t n = detail_max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    n--;
  return n > 0 ? n : detail_max;
}

// Text is shown as printed: an entry that begins with the browser's format
// character gets the "print the rest as is" code in front.
void add_entry(const std::string &text) {
  if (!text.empty() && text[0] == RemoveLog->format_char())
    RemoveLog->add((std::string(1, RemoveLog->format_char()) + "." + text).c_str());
  else
    RemoveLog->add(text.c_str());
}

// A list entry is a C string: a zero byte would hide the rest of the line,
// so it is shown as the replacement character instead.
void add_detail(std::string text) {
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
    text.replace(at, 1, "\xEF\xBF\xBD");
  size_t start = 0;
  do {
    size_t n = detail_piece(text.data() + start, text.size() - start);
    add_entry(text.substr(start, n));
    start += n;
  } while (start < text.size());
}

void show_line(const std::string &sbuf) {
  change_list([&sbuf] { add_detail(sbuf); });
}

// The label stands outside the bar: its old text must be repainted away
// before a shorter one replaces it.
void set_bar_label(const char *text) {
  RemovePercent->redraw_label();
  RemovePercent->label(text);
}

// One line per call; the call after the end of the output hands the pipe back.
void pump_line(int fd, void *fdptr, pump_t &pump, void (*handle)(const std::string &)) {
  pump_attach(pump, fd);
  if (!pump.is->good()) {
    Fl::remove_fd(fd);
    pump.filebuf->close();
    pump_detach(pump);
    *static_cast<int *>(fdptr) = 0;
  } else {
    std::string sbuf;
    std::getline(*pump.is, sbuf);
    handle(sbuf);
    log_line(sbuf);
  }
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

// Child side of both runners: the pipe's write end becomes stdout and stderr,
// and a prompt reads end of file instead of waiting for an answer nobody can
// see. It runs after vfork() and so keeps to system calls, without stdio;
// only a failed dup, never seen in practice, asks strerror for its message.
void child_redirect(const int fds[2]) {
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

// Spins the event loop until the pump reports the end of the output.
void pump_output(int &fd, Fl_FD_Handler pump) {
  Fl::add_fd(fd, FL_READ, pump, &fd);
  UninstallWindow->cursor(FL_CURSOR_WAIT);
  while (fd != 0)
    Fl::wait();
}

void script_path(const gui_dist_t *dist, char *command, size_t size) {
  if (dist->filename != nullptr)
    snprintf(command, size, "%s%s", software_prefix, dist->filename);
  else
    snprintf(command, size, "%s%s.remove", software_prefix, dist->product.c_str());
}

int run_script(const gui_dist_t *dist, char *command, size_t size) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    start_errno = errno;
    fprintf(stderr, "tuv: Unable to pipe - %s\n", strerror(errno));
    return 1;
  }
  // The C locale whatever the user's LC_ALL or LC_* say.
  static char lang_c[] = "LANG=C";
  static const char *const locale_vars[] = {"LANG=", "LC_", nullptr};
  std::vector<char *> env = child_environment(locale_vars, lang_c);
  // fork() copies the page tables of the whole process and makes each page
  // we touch afterwards fault once: with many scripts that was half of the
  // removal's time. The child shares our memory until its exec.
  pid_t pid = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  if (pid < 0) {
    int err = errno;
    start_errno = err;
    // TRANSLATORS: followed by a space, the product's name and a colon.
    snprintf(command, size, "%s %s:", gettext("Unable to remove"), dist->name.c_str());
    add_detail(command);
    snprintf(command, size, "\t%s", strerror(err));
    add_detail(command);
    close(fds[0]);
    close(fds[1]);
    return 1;
  }
  if (pid == 0) {
    // Calls that keep to system calls; see child_redirect.
    child_redirect(fds); // NOLINT(clang-analyzer-unix.Vfork)
    char now[] = "now";
    char *argv[] = {command, now, nullptr};
    execve(command, argv, env.data());
    start_errno = errno; // NOLINT(clang-analyzer-unix.Vfork): read by the parent
    _exit(errno);
  }
  close(fds[1]);
  pump_output(fds[0], log_cb);
  int status = 0;
  if (wait_child(pid, &status) < 0)
    status = -1;
  UninstallWindow->cursor(FL_CURSOR_DEFAULT);
  return status;
}

bool names(const gui_dist_t *x, const gui_dist_t *y) {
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

std::string log_not_written() {
  char text[1024];
  // TRANSLATORS: %1$s is the log's path, %2$s why it was not written.
  snprintf(text, sizeof text, tr_format("The log %1$s was not written: %2$s"), log_path,
           log_problem.c_str());
  return text;
}

// Records the first unit that failed and how, for the error pane.
void note_failure(const std::string &unit, int status) {
  failed_unit = unit;
  failed_how = start_errno != 0 ? ended_how(-1) + ": " + strerror(start_errno) : ended_how(status);
}

// Under the error pane's heading: what failed, how, and where the log is.
// '@' would start one of the toolkit's symbols in a label.
void show_failure() {
  std::string text = std::string(gettext("What failed:")) + " " + failed_unit + "\n" +
                     gettext("How it ended:") + " " + failed_how + "\n";
  text += log_problem.empty() ? std::string(gettext("Log:")) + " " + log_path : log_not_written();
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 2))
    text.insert(at, 1, '@');
  ErrorDetail->copy_label(text.c_str());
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

// Each unit starts with a clean slate: a write that failed before (a full
// disk) is tried again.
void unit_start() {
  start_errno = 0;
  if (Log != nullptr)
    Log->clear();
}

void log_start() {
  log_problem.clear();
  int fd = open_log();
  if (fd < 0)
    return;
  log_buf = new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out, 8192);
  Log = new std::ostream(log_buf);
}

void log_finish() {
  if (Log != nullptr)
    Log->flush();
  delete Log;
  Log = nullptr;
  delete log_buf;
  log_buf = nullptr;
}

int remove_scripts(const gui_dist_list &selected, char *message, size_t size) {
  for (const gui_dist_t *dist : selected) {
    // Positional, so that a translation may swap the two; one that asks for
    // other arguments (a planted catalog) is not used.
    // TRANSLATORS: %1$s is the product (e.g. tarvel-base), %2$s its version;
    // keep both, in the order the sentence needs.
    const char *format = tr_format("Removing %1$s v%2$s...");
    RemovePercent->redraw_label();
    snprintf(message, size, format, dist->product.c_str(), dist->version.c_str());
    RemovePercent->value(
        static_cast<float>(100.0 * Progress / static_cast<double>(Installed.size())));
    RemovePercent->redraw();
    set_bar_label(message);
    Pane[1]->redraw();
    int error = remove_dist(dist);
    if (error != 0) {
      note_failure(dist->name.empty() ? dist->product : dist->name, error);
      return error;
    }
    Progress++;
  }
  return 0;
}

} // namespace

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
  inherited_fds.clear();
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (const dirent *entry = readdir(dir)) {
      int fd = atoi(entry->d_name);
      if (fd > 2 && fd != dirfd(dir))
        inherited_fds.push_back(fd);
    }
    closedir(dir);
  }
  std::sort(inherited_fds.begin(), inherited_fds.end());
}

void log_cb(int fd, void *fdptr) {
  pump_line(fd, fdptr, script_pump, show_line);
}

void log_rpm_debug_cb(int fd, void *fdptr) {
  pump_line(fd, fdptr, rpm_pump, rpm_marker_line);
}

void rpm_marker_line(const std::string &sbuf) {
  if (sbuf.find(start_tag0) == std::string::npos && sbuf.find(start_tag1) == std::string::npos)
    return;
  size_t space_pos = sbuf.find(' ', tag_length);
  Progress++;
  RemovePercent->value(
      static_cast<float>(Progress * 100.0 / static_cast<double>(Installed.size())));
  Pane[1]->redraw();
  if (Progress == 0)
    add_detail("Cleaning up / removing...");
  std::string id = sbuf.size() > tag_length ? sbuf.substr(tag_length, space_pos - tag_length) : "";
  add_detail(id);
}

std::string rpm_identifier(const gui_dist_t *dist) {
  std::string id = dist->product + "-";
  if (dist->epoch != 0)
    id += std::to_string(dist->epoch) + ":";
  return id + dist->version + "-" + dist->release;
}

int remove_dist(const gui_dist_t *dist) {
  char command[1024];
  unit_start();
  snprintf(command, sizeof command, "**** %s ****", dist->name.c_str());
  add_detail(command);
  log_line(command);
  script_path(dist, command, sizeof command);
  return run_script(dist, command, sizeof command);
}

int remove_rpms(const char *program, const gui_dist_list &packages) {
  if (packages.empty())
    return 0;
  set_bar_label(gettext("Removing packages..."));
  unit_start();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    start_errno = errno;
    return -1;
  }
  std::vector<char *> args = rpm_arguments(packages);
  static const char *const no_library_path[] = {"LD_LIBRARY_PATH=", nullptr};
  std::vector<char *> env = child_environment(no_library_path, nullptr);
  // As for the scripts: the child shares our memory until its exec.
  pid_t pid = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  if (pid == 0) {
    child_redirect(fds); // NOLINT(clang-analyzer-unix.Vfork)
    execvpe(program, args.data(), env.data());
    start_errno = errno; // NOLINT(clang-analyzer-unix.Vfork): read by the parent
    _exit(errno);
  }
  if (pid < 0)
    start_errno = errno;
  close(fds[1]);
  Progress--;
  pump_output(fds[0], log_rpm_debug_cb);
  int status = 0;
  pid_t waited = pid > 0 ? wait_child(pid, &status) : -1;
  UninstallWindow->cursor(FL_CURSOR_DEFAULT);
  for (char *arg : args)
    free(arg);
  if (waited < 0)
    return -2;
  // An erase that failed, was killed or never started removed nothing.
  return status;
}

int remove_packages(const char *program, const gui_dist_list &packages, const char *unit) {
  int error = remove_rpms(program, packages);
  if (error != 0)
    note_failure(unit, error);
  return error;
}

void sort_by_req(gui_dist_list &selected) {
  if (selected.empty())
    return;
  std::set<const gui_dist_t *> prev;
  for (auto i = std::prev(selected.end());; --i) {
    prev.clear();
    for (auto j = i; j != selected.begin();) {
      --j;
      if (prev.count(*j) != 0 || !names(*i, *j))
        continue;
      prev.insert(*i);
      std::swap(*i, *j);
      j = i;
    }
    if (i == selected.begin())
      return;
  }
}

void update_control(int /*from*/) {
  static char message[1024];
  if (Wizard->value() != Pane[1])
    return;
  CancelButton->deactivate();
  CancelButton->label(gettext("Close"));
  if (Log == nullptr)
    log_start();
  gui_dist_list selected, selected_rpm, selected_rpm_sys;
  for (gui_dist_t *dist : Installed) {
    if (dist->type == PACKAGE_PORTABLE)
      selected.push_back(dist);
    else if (dist->type == PACKAGE_RPM)
      selected_rpm.push_back(dist);
    else if (dist->type == PACKAGE_RPM_SYSTEM)
      selected_rpm_sys.push_back(dist);
  }
  sort_by_req(selected);
  int error = remove_scripts(selected, message, sizeof message);
  if (error == 0)
    error = remove_packages(suite_rpm, selected_rpm, gettext("the packages of Tarvel for Linux"));
  if (error == 0)
    error =
        remove_packages("rpm", selected_rpm_sys, gettext("the Quendrasol packages of the system"));
  log_finish();
  RemovePercent->value(100);
  RemovePercent->redraw();
  if (error != 0) {
    set_bar_label(gettext("Removal Failed!"));
    show_failure();
    Wizard->value(Pane[3]);
  } else {
    set_bar_label(gettext("Removal Complete"));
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

int main(int argc, char **argv) {
  ensure_std_descriptors();
  char empty_name[] = "";
  char *no_args[] = {empty_name, nullptr};
  if (argc < 1 || argv[0] == nullptr)
    argv = no_args;
  Fl::background(230, 230, 230);
  Fl::scheme("gtk+");
  set_gettext(argv);
  make_window();
  Pane[0]->show();
  gui_get_installed(true);
  if (Installed.empty()) {
    fl_alert("%s", gettext("No software found to remove!"));
    exit(1);
  }
  const Fl_RGB_Image *icons[5] = {
      new Fl_RGB_Image(ICON16_pixel_data, 16, 16, 4, 0),
      new Fl_RGB_Image(ICON22_pixel_data, 22, 22, 4, 0),
      new Fl_RGB_Image(ICON48_pixel_data, 48, 48, 4, 0),
      new Fl_RGB_Image(ICON64_pixel_data, 64, 64, 4, 0),
      new Fl_RGB_Image(ICON96_pixel_data, 96, 96, 4, 0),
  };
  Fl_Window::default_icons(icons, 5);
  // The toolkit keeps copies; the process ends inside a callback, so ours
  // would never be freed after the event loop.
  for (const Fl_RGB_Image *icon : icons)
    delete icon;
  UninstallWindow->xclass("Tarvel for Linux");
  UninstallWindow->show();
  while (!UninstallWindow->visible())
    Fl::wait();
  if (getuid() != 0) {
    fl_alert("%s", gettext("You must be logged in as root to run uninstall!"));
    return 1;
  }
  Fl::run();
  return 0;
}
