// Preloaded into the program under test (LD_PRELOAD): every line the program
// adds to a browser, which is the detail list, is also appended to the file
// named by TUV_E2E_LIST_FILE, one line each, as passed. The list itself gets
// the line as before. A test can so compare the whole list, which a
// screenshot of its visible part cannot show.
//
// The file is opened and closed again for each line, so the program holds no
// descriptor of ours between lines; both variables are taken out of the
// environment at load time, so no child of the program sees them.
#include <FL/Fl_Browser.H>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

char *record_path = nullptr;

__attribute__((constructor)) void take_environment() {
  if (const char *path = getenv("TUV_E2E_LIST_FILE"))
    record_path = strdup(path);
  unsetenv("TUV_E2E_LIST_FILE");
  unsetenv("LD_PRELOAD");
}

bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void record(const char *line) {
  if (record_path == nullptr)
    return;
  int saved = errno;
  int fd = open(record_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // A line that cannot be recorded must show as a difference, not pass.
  if (fd < 0 || !write_all(fd, line, strlen(line)) || !write_all(fd, "\n", 1))
    abort();
  close(fd);
  errno = saved;
}

using add_fn = void (*)(Fl_Browser *, const char *, void *);

add_fn real_add() {
  static add_fn real = reinterpret_cast<add_fn>(dlsym(RTLD_NEXT, "_ZN10Fl_Browser3addEPKcPv"));
  if (real == nullptr)
    abort();
  return real;
}

} // namespace

void Fl_Browser::add(const char *newtext, void *d) {
  real_add()(this, newtext, d);
  record(newtext != nullptr ? newtext : "");
}
