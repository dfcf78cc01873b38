// A removal script may start a process (a daemon it restarts) that keeps
// the script's output pipe. Once the script has ended the removal goes on;
// that process's lines still belong in the log, but not in the list, where
// the running unit's own lines and its unfinished one are shown. Once the
// log is closed its output is read and dropped: the process must not block
// on a full pipe, nor make us keep what it prints.
#include "stray-output.h"

#include <FL/Fl.H>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

// A line that never ends is logged in pieces of this size rather than
// kept in memory for ever.
const size_t longest_line = 65536;

struct stray_t {
  void (*log_line)(const char *data, size_t size);
  std::string pending;
};

size_t strays_open = 0;
bool recording = true;

void log_whole_lines(stray_t &stray) {
  size_t start = 0;
  for (size_t nl; (nl = stray.pending.find('\n', start)) != std::string::npos; start = nl + 1)
    stray.log_line(stray.pending.data() + start, nl - start);
  stray.pending.erase(0, start);
  if (stray.pending.size() >= longest_line) {
    stray.log_line(stray.pending.data(), stray.pending.size());
    stray.pending.clear();
  }
}

void read_stray(int fd, void *data) {
  auto *stray = static_cast<stray_t *>(data);
  char buffer[8192];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  if (n > 0 && recording) {
    stray->pending.append(buffer, static_cast<size_t>(n));
    log_whole_lines(*stray);
  } else if (n <= 0) {
    if (!stray->pending.empty() && recording)
      stray->log_line(stray->pending.data(), stray->pending.size());
    Fl::remove_fd(fd);
    close(fd);
    delete stray;
    strays_open--;
  }
}

} // namespace

void keep_logging(int fd, void (*log_line)(const char *data, size_t size)) {
  recording = true;
  strays_open++;
  Fl::add_fd(fd, FL_READ, read_stray, new stray_t{log_line, {}});
}

bool stop_logging_strays() {
  recording = false;
  return strays_open > 0;
}
