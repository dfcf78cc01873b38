/*
 * Independent helpers for text, number ranges and wait statuses, with no shared state.
 */
#include "tuvstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

// SIZE includes the terminator and must be at least 1, as size - 1 wraps at 0. Returns the bytes
// copied: "abcdef" with size 4 gives 3, not 6.
size_t tuv_strlcpy(char *dst, const char *src, size_t size) {
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

// Empty pieces are kept: "a,,b" gives three, an empty text one.
std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string english_count(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The exited and signaled words are printf formats for one int; their result is cut at 255 bytes.
std::string ending_text(int status, const ending_words &words) {
  char text[256];
  if (status != -1 && WIFEXITED(status))
    snprintf(text, sizeof text, words.exited, WEXITSTATUS(status));
  else if (status != -1 && WIFSIGNALED(status))
    snprintf(text, sizeof text, words.signaled, WTERMSIG(status));
  else
    return words.not_started;
  return text;
}
