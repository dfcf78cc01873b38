#ifndef TUVSTRING_H
#define TUVSTRING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Copies at most size - 1 bytes and always terminates; returns the bytes copied.
size_t tuv_strlcpy(char *dst, const char *src, size_t size);

// The pieces of TEXT between its SEP characters, empty ones included: one
// piece more than there are separators.
std::vector<std::string> split(const std::string &text, char sep);

// V within the range of int32_t, its nearest end when beyond.
int32_t clamp32(int64_t v);

// "1 file", "2 files": N and the English noun, for the log and the system
// log, which stay English whatever the language of the window.
std::string english_count(uint64_t n, const char *one, const char *many);

// How a child ended, worded by WORDS: EXITED and SIGNALED are formats
// taking its exit code or signal number; NOT_STARTED is for a STATUS of -1.
struct ending_words {
  const char *exited, *signaled, *not_started;
};
std::string ending_text(int status, const ending_words &words);

#endif
