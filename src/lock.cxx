// Two instances would run the same scripts at once and take each other's
// log. As package managers do, the first one holds an exclusive lock on a
// file of the suite's own (so that a private root never sees another's)
// until it ends, and a second one is refused before it reads or changes
// anything.
#include "lock.h"

#include "gui-common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char lock_dir[] = "/var/opt/tarvel";
const char lock_path[] = "/var/opt/tarvel/uninstall.lock";

// The holder's process id as it wrote it, 0 when there is none yet.
long holder_pid(int fd) {
  char text[32] = "";
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0)
    return 0;
  text[n] = '\0';
  char *end = nullptr;
  long pid = strtol(text, &end, 10);
  return end != text && *end == '\n' && pid > 0 ? pid : 0;
}

// Started from a desktop menu, nobody sees standard error: the alert comes
// first, the line on standard error stays for the terminal.
[[noreturn]] void refuse(const char *text) {
  literal_alert(text);
  fprintf(stderr, "tuv: %s\n", text);
  exit(1);
}

[[noreturn]] void already_running(int fd) {
  char text[1024];
  long pid = holder_pid(fd);
  if (pid > 0)
    snprintf(text, sizeof text,
             // TRANSLATORS: %ld is the process id of the other instance.
             tr_format("A removal of Tarvel for Linux is already open or running (process %ld)."),
             pid);
  else
    snprintf(text, sizeof text, "%s",
             gettext("A removal of Tarvel for Linux is already open or running."));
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
// would send root's writes wherever it points.
int open_lock() {
  int fd = open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0 && errno == ENOENT && mkdir(lock_dir, 0755) == 0)
    fd = open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0)
    lock_failed(strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0)
    lock_failed(strerror(errno));
  if (!S_ISREG(st.st_mode))
    lock_failed(gettext("it is not a regular file"));
  if (st.st_nlink > 1)
    lock_failed(gettext("it has more than one name"));
  return fd;
}

} // namespace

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
}
