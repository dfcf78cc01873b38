// Two instances would run the same scripts at once and take each other's
// log. As package managers do, the first one holds an exclusive lock on a
// file of the suite's own (so that a private root never sees another's)
// until it ends, and a second one is refused before it reads or changes
// anything. Only root may open the file: anyone who could would hold off
// every removal by holding it.
#include "lock.h"

#include "alert.h"
#include "gui-common.h"
#include "raise-window.h"
#include "suite-paths.h"
#include "translation.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <libintl.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

int held_lock = -1;

// Started from a desktop menu, nobody sees standard error: the alert comes
// first, the line on standard error stays for the terminal.
[[noreturn]] void refuse(const char *text) {
  literal_alert(text);
  fprintf(stderr, "tuv: %s\n", text);
  exit(1);
}

bool same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The program and the user of a process we may name, "" when it is gone.
std::string program_of(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  char exe[PATH_MAX];
  ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
  struct stat st;
  if (n <= 0 || stat(proc.c_str(), &st) != 0)
    return "";
  const struct passwd *pw = getpwuid(st.st_uid);
  return std::string(exe, static_cast<size_t>(n)) + "\n" +
         (pw != nullptr ? pw->pw_name : std::to_string(st.st_uid));
}

// At most the few lines the holder writes.
std::string file_text(int fd) {
  char buffer[256];
  ssize_t n = pread(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// Says who holds the lock as it is: another instance of this program,
// another program by its path and user; a pid written in the file could
// name a process long gone. When the other instance's window came to the
// front, that is the answer: an alert over it would only cover it.
[[noreturn]] void already_running(int fd) {
  char text[2048];
  struct stat st;
  std::ifstream in("/proc/locks");
  std::stringstream locks;
  locks << in.rdbuf();
  pid_t pid = fstat(fd, &st) == 0 ? lock_holder(locks.str(), st.st_dev, st.st_ino) : 0;
  std::string proc = "/proc/" + std::to_string(pid) + "/exe";
  std::string program = pid > 0 ? program_of(pid) : "";
  size_t nl = program.find('\n');
  if (pid > 0 && same_file(proc.c_str(), "/proc/self/exe")) {
    if (raise_window(lock_window(file_text(fd), pid), pid)) {
      snprintf(text, sizeof text,
               // TRANSLATORS: on standard error only; %ld is the process id of
               // the other instance, whose window came to the front instead
               // of an alert.
               tr_format("The uninstaller of Tarvel for Linux is already open (process %ld); its "
                         "window was brought to the front."),
               static_cast<long>(pid));
      fprintf(stderr, "tuv: %s\n", text);
      exit(1);
    }
    snprintf(text, sizeof text, "%s",
             // TRANSLATORS: a second start whose first one's window cannot
             // be shown (on another display, or not yet open).
             gettext("The uninstaller of Tarvel for Linux is already open or running, and its "
                     "window cannot be shown here. Nothing was removed."));
  } else if (nl != std::string::npos)
    snprintf(text, sizeof text,
             // TRANSLATORS: %1$s is the lock file's path, %2$s a program's
             // path, %3$s the user it runs as.
             tr_format("The removal lock %1$s is held by another program, %2$s, run by user %3$s. "
                       "Nothing was removed."),
             lock_path, program.substr(0, nl).c_str(), program.substr(nl + 1).c_str());
  else
    snprintf(text, sizeof text,
             // TRANSLATORS: %s is the lock file's path.
             tr_format("The removal lock %s is held by a process that cannot be named. Nothing "
                       "was removed."),
             lock_path);
  refuse(text);
}

[[noreturn]] void lock_failed(const char *why) {
  char text[1024];
  // TRANSLATORS: %1$s is the lock file's path, %2$s why it could not be taken.
  snprintf(text, sizeof text, tr_format("Unable to take the removal lock %1$s: %2$s"), lock_path,
           why);
  refuse(text);
}

// Our own descriptor of the lock file; a link or another kind of file there
// would send root's writes wherever it points. One left open to others by
// an older version is closed to them.
int open_lock() {
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(lock_path, flags, 0600);
  if (fd < 0 && errno == ENOENT && mkdir(suite_var_dir, 0755) == 0)
    fd = open(lock_path, flags, 0600);
  if (fd < 0)
    lock_failed(strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0)
    lock_failed(strerror(errno));
  if (!S_ISREG(st.st_mode))
    lock_failed(gettext("it is not a regular file"));
  if (st.st_nlink > 1)
    lock_failed(gettext("it has more than one name"));
  if (st.st_uid != 0)
    lock_failed(gettext("it is not owned by root"));
  if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)
    lock_failed(strerror(errno));
  return fd;
}

} // namespace

pid_t lock_holder(const std::string &locks, dev_t dev, ino_t ino) {
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, type, mode, access, file;
    long long pid = 0;
    // A waiter's line has "->" after its id; it holds nothing.
    if (!(fields >> id >> type >> mode >> access >> pid >> file) || type != "FLOCK")
      continue;
    unsigned major_dev = 0, minor_dev = 0;
    unsigned long long inode = 0;
    char tail = 0;
    if (sscanf(file.c_str(), "%x:%x:%llu%c", &major_dev, &minor_dev, &inode, &tail) == 3 &&
        makedev(major_dev, minor_dev) == dev && inode == ino && pid > 0 && pid <= INT32_MAX)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

void take_removal_lock() {
  int fd = open_lock();
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      already_running(fd);
    lock_failed(strerror(errno));
  }
  // Only the holder writes: a second instance leaves the file as it is.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0)
    perror("tuv: Unable to note our process id in the removal lock");
  // The descriptor stays open, and the lock held, until the process ends.
  held_lock = fd;
}

void note_lock_window(unsigned long window) {
  std::string text = std::to_string(getpid()) + "\n" + std::to_string(window) + "\n";
  if (held_lock >= 0 && pwrite(held_lock, text.data(), text.size(), 0) < 0)
    perror("tuv: Unable to note our window in the removal lock");
}

unsigned long lock_window(const std::string &text, pid_t pid) {
  std::string expected = std::to_string(pid) + "\n";
  if (pid <= 0 || text.compare(0, expected.size(), expected) != 0)
    return 0;
  size_t start = expected.size(), end = text.find('\n', start);
  if (end == std::string::npos || end == start || end - start > 10 ||
      text.find_first_not_of("0123456789", start) != end || text[start] == '0')
    return 0;
  unsigned long window = std::stoul(text.substr(start, end - start));
  // X ids have 29 bits.
  return window <= 0x1fffffffUL ? window : 0;
}
