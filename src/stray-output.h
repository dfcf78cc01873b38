// Output pipes that outlive the child they were made for.
#ifndef STRAY_OUTPUT_H
#define STRAY_OUTPUT_H

#include <cstddef>

// Takes over FD, the read end of a pipe that a process left behind by an
// ended child still holds: each of its lines goes to LOG_LINE (without its
// line feed) as it comes, and the pipe is closed when the output ends.
void keep_logging(int fd, void (*log_line)(const char *data, size_t size));

// The log is closing: from now on what such processes print is dropped.
// Whether any of them still holds its pipe.
bool stop_logging_strays();

#endif
