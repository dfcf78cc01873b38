#include "gui-common.h"
#include "alert.h"
#include "suite-paths.h"
#include "translation.h"
#include "trust.h"

#include <FL/Fl_Window.H>
#include <FL/filename.H>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <libintl.h>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<gui_dist_t *> &Installed = *new std::vector<gui_dist_t *>;

namespace {

const char vendor_prefix[] = "Quendrasol";
// Every text rpm quotes as the shell would ("'" as "'\''"), so that no
// "|" or line feed in a package's data can move a field or start a record.
#define TUV_QUERY_FORMAT                                                                           \
  "'%{NAME:shescape}|%{EPOCH}|%{VERSION:shescape}|%{RELEASE:shescape}|%{SIZE}|"                    \
  "%{SUMMARY:shescape}|%{VENDOR:shescape}\\n'"
const char private_query[] = TUV_SUITE_RPM " -qa --qf " TUV_QUERY_FORMAT;
const char system_query[] = "env LD_LIBRARY_PATH= rpm -qa --qf " TUV_QUERY_FORMAT;

// Leading blanks, a sign and digits; anything after them is ignored.
int32_t leading_int(const char *s) {
  return clamp32(strtoll(s, nullptr, 10));
}

bool starts_with(const std::string &s, const char *prefix, size_t len) {
  return s.compare(0, len, prefix, len) == 0;
}

int32_t kib_of(const std::string &field) {
  const char *s = field.c_str();
  char *end = nullptr;
  float bytes = strtof(s, &end);
  if (end == s || std::isnan(bytes))
    return 0;
  double kib = static_cast<double>(bytes) * 0.0009765625 + 0.5;
  if (kib >= 2147483648.0)
    return INT32_MAX;
  if (kib <= -2147483649.0)
    return INT32_MIN;
  return static_cast<int32_t>(kib);
}

// Digits only: rpm prints the size as a plain number of bytes.
uint64_t size_field_bytes(const std::string &field) {
  size_t at = field.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos || isdigit(static_cast<unsigned char>(field[at])) == 0)
    return 0;
  // Beyond the range strtoull gives its largest value, which is what we want.
  return strtoull(field.c_str() + at, nullptr, 10);
}

void read_dependency(gui_dist_t *dist, int32_t type, const std::string &value) {
  std::istringstream words(value);
  std::string product;
  int32_t low = 0;
  int32_t high = 0;
  words >> product;
  if (words >> low)
    words >> high;
  dist->add_depend(type, product, low, high);
}

void read_header_line(gui_dist_t *dist, const std::string &line) {
  if (starts_with(line, "#%product ", 10)) {
    dist->name = line.substr(10);
  } else if (starts_with(line, "#%version ", 10)) {
    std::string value = line.substr(10);
    size_t blank = value.find(' ');
    dist->version = value.substr(0, blank);
    dist->fulver = blank == std::string::npos ? std::string() : value.substr(blank + 1);
  } else if (starts_with(line, "#%rootsize ", 11)) {
    dist->rootsize = leading_int(line.c_str() + 11);
  } else if (starts_with(line, "#%usrsize ", 10)) {
    dist->usrsize = leading_int(line.c_str() + 10);
  } else if (starts_with(line, "#%incompat ", 11)) {
    read_dependency(dist, DEPEND_INCOMPAT, line.substr(11));
  } else if (starts_with(line, "#%requires ", 11)) {
    read_dependency(dist, DEPEND_REQUIRES, line.substr(11));
  }
}

// Reads one record of the query output and remembers the last byte, so
// that a record that does not parse is passed over to its line's end.
class record_reader {
public:
  explicit record_reader(std::istream &in) : in_(in) {}

  int get() {
    last_ = in_.get();
    return last_;
  }

  // A word as rpm's shescape writes it: in single quotes, a quote inside it
  // as "'\''".
  bool quoted(std::string &word) {
    word.clear();
    if (get() != '\'')
      return false;
    for (int c; (c = get()) != EOF;) {
      if (c != '\'') {
        word += static_cast<char>(c);
      } else if (in_.peek() != '\\') {
        return true;
      } else if (get() == '\\' && get() == '\'' && get() == '\'') {
        word += '\'';
      } else {
        return false;
      }
    }
    return false;
  }

  // A quoted word, or "(none)" for a tag the package does not have, which
  // rpm writes without quotes; that gives "".
  bool quoted_or_none(std::string &word) {
    if (in_.peek() != '(')
      return quoted(word);
    word.clear();
    for (const char *none = "(none)"; *none != '\0'; none++) {
      if (get() != *none)
        return false;
    }
    return true;
  }

  // Bytes up to the next "|", which is consumed; a number or "(none)".
  bool plain(std::string &field) {
    field.clear();
    for (int c; (c = get()) != EOF && c != '\n';) {
      if (c == '|')
        return true;
      field += static_cast<char>(c);
    }
    return false;
  }

  bool bar() { return get() == '|'; }

  // The record's end: a line feed, or the end of the output.
  bool end() { return get() == '\n' || last_ == EOF; }

  // What is left of a record that does not parse, to its line's end.
  bool refuse() {
    if (last_ != '\n' && last_ != EOF)
      in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }

private:
  std::istream &in_;
  int last_ = 0;
};

bool is_vendor_package(const gui_dist_t *dist) {
  return dist->vendor.compare(0, 10, vendor_prefix) == 0;
}

// Reads query output to its end; keep decides which parsed records stay.
void read_query(FILE *pipe, bool (*keep)(const gui_dist_t *), int32_t type) {
  __gnu_cxx::stdio_filebuf<char> buf(pipe, std::ios::in, 8192);
  std::istream in(&buf);
  while (in.good()) {
    auto *dist = new gui_dist_t;
    if (dist->from_rpm_output(&in) && (keep == nullptr || keep(dist))) {
      dist->type = type;
      Installed.push_back(dist);
    } else {
      delete dist;
    }
  }
}

// FORMAT (two texts) filled in; a path may take up to PATH_MAX bytes.
std::string filled(const char *format, const std::string &first, const std::string &second) {
  std::vector<char> text(2 * PATH_MAX + 1024);
  snprintf(text.data(), text.size(), format, first.c_str(), second.c_str());
  return text.data();
}

// A script's header is read without waiting: opening a FIFO or a device
// could block start-up for ever, so anything but a regular file (where a
// symbolic link leads) is refused. The descriptor, or -1 with *why set.
int open_script(const char *path, std::string *why) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    return fd;
  *why = fd < 0 ? strerror(errno) : gettext("it is not a regular file");
  if (fd >= 0)
    close(fd);
  return -1;
}

void read_header(gui_dist_t *dist, int fd) {
  __gnu_cxx::stdio_filebuf<char> buf(fd, std::ios::in, 8192);
  std::istream in(&buf);
  std::string line;
  // A last line without its line feed is not a header line.
  while (std::getline(in, line) && !in.eof()) {
    if (line.size() >= 2 && line[0] == '#' && line[1] == '%')
      read_header_line(dist, line);
  }
}

// Started from a desktop menu, nobody sees standard error: the alert comes
// first, the line on standard error stays for the terminal.
[[noreturn]] void script_unreadable(const std::string &path, const std::string &why) {
  // TRANSLATORS: %1$s is the script's path, %2$s the system's reason.
  literal_alert(filled(tr_format("Unable to open the removal script %1$s: %2$s"), path, why));
  fprintf(stderr, "setup: Unable to open removal script: %s\n", why.c_str());
  exit(1);
}

// A script that another user than root could have changed would run their
// code as root: start-up ends before anything is removed.
[[noreturn]] void script_untrusted(const std::string &path, const std::string &why) {
  const char *format =
      // TRANSLATORS: %1$s is the script's path, %2$s why it was refused
      // ("it is not owned by root"). First what happened, then who can
      // help, then the details.
      tr_format("Nothing was removed: the removal script %1$s was refused, because a user other "
                "than root could change it.\nYour administrator or Tarvel support can correct its "
                "permissions; then start the uninstaller again.\nDetails: %2$s. Root runs a "
                "removal script only when it is owned by root, not writable by others, and lies "
                "in directories only root can change; otherwise another user could run programs "
                "as root.");
  literal_alert(filled(format, path, why));
  fprintf(stderr, "setup: Untrusted removal script %s: %s\n", path.c_str(), why.c_str());
  exit(1);
}

void add_script(const char *name) {
  std::string path = std::string(software_prefix) + name;
  std::string why;
  int fd = open_script(path.c_str(), &why);
  if (fd < 0)
    script_unreadable(path, why);
  why = script_distrust(fd, path.c_str());
  if (!why.empty())
    script_untrusted(path, why);
  auto *dist = new gui_dist_t;
  dist->type = PACKAGE_PORTABLE;
  dist->product = std::string(name, strcspn(name, "."));
  dist->filename = strdup(name);
  read_header(dist, fd);
  gui_reset_auto(dist);
  dist->selected = false;
  Installed.push_back(dist);
}

void scan_scripts(bool excl_central) {
  dirent **list = nullptr;
  int count = fl_filename_list(software_dir, &list, fl_numericsort);
  if (count <= 0)
    return;
  for (int i = 0; i < count; i++) {
    const char *name = list[i]->d_name;
    if (strcmp(fl_filename_ext(name), ".remove") == 0 &&
        !(excl_central && strstr(name, "tarvel-central") != nullptr))
      add_script(name);
  }
  fl_filename_free_list(&list, count);
}

// A database that cannot be listed may still hold packages: removing the
// rest and calling it done would be a lie, so start-up ends here.
[[noreturn]] void query_failed(const char *database, int status) {
  const char *format =
      // TRANSLATORS: %1$s names a package database, %2$s how its query ended
      // (e.g. "ended with error code 1").
      tr_format("Unable to list the packages of %1$s (%2$s). Nothing was removed.");
  literal_alert(filled(format, database, ended_how(status)));
  exit(1);
}

// A query runs while the window is built; its output is read after.
struct query_t {
  bool started = false;
  // Whether there is a database to ask; the pipe is null when the query
  // could not be started.
  bool wanted = false;
  FILE *pipe = nullptr;
};
query_t private_run;
query_t system_run;

void start_private_query() {
  private_run = query_t{true, access(suite_rpm, X_OK) == 0, nullptr};
  if (private_run.wanted)
    private_run.pipe = popen(private_query, "re");
}

// The system rpm's complaints must not reach the user's terminal: its
// standard error is /dev/null from its start on.
void start_system_query() {
  fflush(stderr);
  fpos_t pos;
  fgetpos(stderr, &pos);
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    dup2(devnull, 2);
    close(devnull);
  }
  system_run = query_t{true, true, popen(system_query, "re")};
  fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  clearerr(stderr);
  fsetpos(stderr, &pos);
}

// A query nobody will read: its pipe closed, it ends and is reaped.
void abandon_query(query_t &query) {
  if (query.pipe != nullptr)
    pclose(query.pipe);
  query = query_t();
}

// Start-up may end (an alert) between the start of the queries and their
// reading.
void abandon_queries() {
  abandon_query(private_run);
  abandon_query(system_run);
}

// The query's wait status, or -1 when it could not be started.
int finish_query(query_t &query, bool (*keep)(const gui_dist_t *), int32_t type) {
  FILE *pipe = query.pipe;
  query = query_t();
  if (pipe == nullptr)
    return -1;
  read_query(pipe, keep, type);
  return pclose(pipe);
}

void scan_private_db() {
  if (!private_run.wanted) {
    private_run = query_t();
    return;
  }
  int status = finish_query(private_run, nullptr, PACKAGE_RPM);
  if (status != 0)
    query_failed(gettext("the package database of Tarvel for Linux"), status);
}

void scan_system_db() {
  int status = finish_query(system_run, is_vendor_package, PACKAGE_RPM_SYSTEM);
  // 127: the shell found no rpm, so the machine has no system database.
  if (status != 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 127))
    query_failed(gettext("the system package database"), status);
}

// A product's header gives its sizes in KiB; one that gives none (or only
// nonsense below 1) cannot be told from a product of no size at all.
uint64_t declared_bytes(const gui_dist_t *dist) {
  uint64_t kib = static_cast<uint64_t>(std::max(dist->rootsize, 0)) +
                 static_cast<uint64_t>(std::max(dist->usrsize, 0));
  return kib * 1024;
}

} // namespace

// Decimal units, as package managers print what a removal frees; one
// decimal below 10, so that a small figure still tells something.
std::string size_text(uint64_t bytes) {
  // Never "0 kB": nothing at all is a size below 1 kB too.
  if (bytes < 1000)
    // TRANSLATORS: a size of disk space below 1000 bytes.
    return gettext("less than 1 kB");
  const char *formats[] = {
      // TRANSLATORS: a size of disk space; %s is the number, e.g. 12 or 1.5.
      tr_format("%s kB"),
      // TRANSLATORS: a size of disk space; %s is the number, e.g. 12 or 1.5.
      tr_format("%s MB"),
      // TRANSLATORS: a size of disk space; %s is the number, e.g. 12 or 1.5.
      tr_format("%s GB"),
  };
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  while (unit < 2 && value >= 999.5) {
    value /= 1000;
    unit++;
  }
  char number[64];
  snprintf(number, sizeof number, "%.*f", value < 9.95 ? 1 : 0, value);
  char text[256];
  snprintf(text, sizeof text, formats[unit], number);
  return text;
}

namespace {

// The three wordings of one line about the space: in the tense of its pane.
struct space_wording {
  const char *unknown;
  const char *exact;
  const char *at_least;
};

std::string space_text(const std::vector<gui_dist_t *> &units, const space_wording &words) {
  uint64_t bytes = 0;
  bool unknown = false;
  for (const gui_dist_t *dist : units) {
    uint64_t add = dist->type == PACKAGE_PORTABLE ? declared_bytes(dist) : dist->bytes;
    unknown = unknown || (dist->type == PACKAGE_PORTABLE && add == 0);
    bytes = add > UINT64_MAX - bytes ? UINT64_MAX : bytes + add;
  }
  // "At least" a figure below the smallest unit tells nothing.
  if (unknown && bytes < 1000)
    return words.unknown;
  char line[1024];
  snprintf(line, sizeof line, unknown ? words.at_least : words.exact, size_text(bytes).c_str());
  return line;
}

} // namespace

std::string space_to_free_text(const std::vector<gui_dist_t *> &units) {
  return space_text(units, {
                               // TRANSLATORS: the last line of the list of what Remove
                               // will take away, before anything is removed.
                               gettext("Disk space to be freed: unknown"),
                               // TRANSLATORS: as "Disk space to be freed: unknown"; %s
                               // is a size such as 1.5 MB.
                               tr_format("Disk space to be freed: %s"),
                               // TRANSLATORS: as "Disk space to be freed: %s", where a
                               // product does not declare its size.
                               tr_format("Disk space to be freed: at least %s"),
                           });
}

std::string freed_space_text(const std::vector<gui_dist_t *> &units) {
  return space_text(units, {
                               // TRANSLATORS: on the success pane, after the removal:
                               // the space the removal has freed.
                               gettext("Disk space freed: unknown"),
                               // TRANSLATORS: as "Disk space freed: unknown"; %s is a
                               // size such as 1.5 MB.
                               tr_format("Disk space freed: %s"),
                               // TRANSLATORS: as "Disk space freed: %s", where a
                               // product did not declare its size.
                               tr_format("Disk space freed: at least %s"),
                           });
}

// Shown as written: "@." ends the list's format codes before any could
// start, a zero byte shows as U+FFFD instead of ending the text, and a text
// is cut between characters to the length of the texts built at run time.
std::string list_entry(const std::string &text) {
  std::string shown;
  append_text(shown, text.data(), text.size());
  shown.resize(text_cut(shown.data(), shown.size(), 1023));
  return "@." + shown;
}

size_t text_cut(const char *text, size_t length, size_t max) {
  if (length <= max)
    return length;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    n--;
  return n > 0 ? n : max;
}

void append_text(std::string &shown, const char *data, size_t size) {
  for (const char *end = data + size; data < end;) {
    const char *zero =
        static_cast<const char *>(memchr(data, '\0', static_cast<size_t>(end - data)));
    shown.append(data, zero == nullptr ? end : zero);
    if (zero == nullptr)
      break;
    shown += "\xEF\xBF\xBD";
    data = zero + 1;
  }
}

std::string literal_label(const std::string &text) {
  std::string shown;
  append_text(shown, text.data(), text.size());
  std::string label;
  for (char c : shown)
    label += c == '@' ? "@@" : std::string(1, c);
  return label;
}

std::string one_row(const std::string &text) {
  std::string row;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char code[8];
      snprintf(code, sizeof code, "\\%03o", c);
      row += code;
    } else {
      row += static_cast<char>(c);
    }
  }
  return row;
}

std::string rpm_identifier(const gui_dist_t *dist) {
  std::string id = dist->product + "-";
  if (dist->epoch != 0)
    id += std::to_string(dist->epoch) + ":";
  return id + dist->version + "-" + dist->release;
}

void gui_dist_t::add_depend(int32_t dep_type, const std::string &dep_name, int32_t lowver,
                            int32_t hiver) {
  gui_depend_t dep;
  dep.type = dep_type;
  dep.product = dep_name;
  dep.vernumber[0] = lowver;
  dep.vernumber[1] = hiver;
  depends.push_back(dep);
}

bool gui_dist_t::from_file(const char *path) {
  std::string why;
  int fd = open_script(path, &why);
  if (fd < 0)
    return false;
  read_header(this, fd);
  return true;
}

bool gui_dist_t::from_rpm_output(std::istream *in) {
  if (in->peek() == EOF)
    return false;
  type = PACKAGE_RPM;
  record_reader record(*in);
  std::string field;
  if (!record.quoted(product) || !record.bar() || !record.plain(field))
    return record.refuse();
  epoch = leading_int(field.c_str());
  if (!record.quoted(version) || !record.bar())
    return record.refuse();
  vernumber = get_vernumber(version.c_str());
  if (!record.quoted(release) || !record.bar() || !record.plain(field))
    return record.refuse();
  rootsize = kib_of(field);
  bytes = size_field_bytes(field);
  if (!record.quoted_or_none(name) || !record.bar() || !record.quoted_or_none(vendor))
    return record.refuse();
  return record.end() || record.refuse();
}

void gui_reset_auto(gui_dist_t *dist) {
  std::string marker = std::string(software_prefix) + dist->product + ".auto";
  struct stat st;
  dist->autom = stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void gui_sort_installed() {
  std::sort(Installed.begin(), Installed.end(),
            [](const gui_dist_t *a, const gui_dist_t *b) { return a->product < b->product; });
}

void start_package_queries() {
  static bool reaped_at_exit = false;
  if (!reaped_at_exit) {
    atexit(abandon_queries);
    reaped_at_exit = true;
  }
  start_private_query();
  start_system_query();
}

void gui_get_installed(bool excl_central) {
  if (!system_run.started)
    start_package_queries();
  scan_scripts(excl_central);
  scan_private_db();
  scan_system_db();
  if (!Installed.empty())
    gui_sort_installed();
}

char *findMypath(const char *argv) {
  static char path[1024];
  tuv_strlcpy(path, argv, sizeof path);
  for (size_t i = strlen(path); i > 0; i--) {
    if (path[i - 1] == '/' || path[i - 1] == '\\') {
      path[i] = '\0';
      return path;
    }
  }
  tuv_strlcpy(path, "./", sizeof path);
  return path;
}

std::string ended_how(int status) {
  return ending_text(status, {
                                 // TRANSLATORS: how a program ended, after its name ("Tarvel
                                 // Agent ended with error code 3"); %d is its exit status.
                                 tr_format("ended with error code %d"),
                                 // TRANSLATORS: how a program ended, after its name; %d is
                                 // the number of the signal.
                                 tr_format("was stopped by signal %d"),
                                 gettext("could not be started"),
                             });
}

std::string package_program_how(int status) {
  return ending_text(status,
                     {
                         // TRANSLATORS: in the brackets of "The packages of ... could not be
                         // removed (%s)."; the package program is rpm; %d is its exit status.
                         tr_format("the package program ended with error code %d"),
                         // TRANSLATORS: as "the package program ended with error code %d";
                         // %d is the number of the signal.
                         tr_format("the package program was stopped by signal %d"),
                         // TRANSLATORS: as "the package program ended with error code %d".
                         gettext("the package program could not be started"),
                     });
}

URLButton::URLButton(int x, int y, int w, int h, const char *label) : Fl_Button(x, y, w, h, label) {
  box(FL_NO_BOX);
  color(FL_BACKGROUND2_COLOR);
  selection_color(FL_BACKGROUND2_COLOR);
  labelcolor(static_cast<Fl_Color>(219));
}

int URLButton::handle(int e) {
  int used = Fl_Button::handle(e);
  if (e == FL_ENTER || e == FL_LEAVE) {
    if (Fl_Window *win = window())
      win->cursor(e == FL_ENTER ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT);
    return 1;
  }
  return used;
}
