// Shared by the fuzz targets: an expectation that fails ends the run through
// abort(), so libFuzzer keeps the input as a crash artifact.
#ifndef TUV_FUZZ_CHECK_H
#define TUV_FUZZ_CHECK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void expect(bool ok, const char *what) {
  if (ok)
    return;
  std::fprintf(stderr, "fuzz: expectation failed: %s\n", what);
  std::abort();
}

// White space as the C locale's isspace has it: what strtol and operator>>
// skip.
inline bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal integer that certainly fits 32 bits: an optional sign and one to
// nine digits, nothing else. Sets value when it is one.
inline bool small_int(const std::string &s, int32_t &value) {
  size_t i = s.empty() || (s[0] != '+' && s[0] != '-') ? 0 : 1;
  if (s.size() <= i || s.size() - i > 9)
    return false;
  int32_t v = 0;
  for (size_t k = i; k < s.size(); k++) {
    if (!is_digit(s[k]))
      return false;
    v = v * 10 + (s[k] - '0');
  }
  value = s[0] == '-' ? -v : v;
  return true;
}

// What strtol makes of the start of s (up to a NUL, as a C string): blanks,
// a sign and digits, 0 when no digits follow. False when the number is too
// long to be sure of the value.
inline bool leading_int(const std::string &s, int32_t &out) {
  const char *p = s.c_str();
  while (is_space(*p))
    p++;
  std::string number;
  if (*p == '+' || *p == '-')
    number += *p++;
  while (is_digit(*p))
    number += *p++;
  if (number.empty() || number == "+" || number == "-") {
    out = 0;
    return true;
  }
  return small_int(number, out);
}

} // namespace fuzz

#endif
