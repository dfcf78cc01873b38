#include "tuv.h"
#include "tuvstring.h"

#include <cstdint>
#include <cstring>

namespace {

// Every intermediate value stays far inside 64 bits: numbers stop growing at
// the 32-bit limit and only the final sum is brought back into range.
constexpr int64_t number_cap = INT32_MAX;

int64_t add_digit(int64_t number, char digit) {
  int64_t next = number * 10 + (digit - '0');
  return next > number_cap ? number_cap : next;
}

bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

int32_t get_vernumber(const char *version) {
  int64_t slot[4] = {0, 0, 0, 0};
  int counter = 0;
  int64_t number = 0;
  int64_t offset = 0;
  const char *p = version;
  while (*p && !is_digit(*p))
    p++;
  for (; *p && !is_blank(*p); p++) {
    if (is_digit(*p)) {
      number = add_digit(number, *p);
      continue;
    }
    if (counter <= 3)
      slot[counter++] = number;
    offset = 0;
    if (*p == '-' || *p == 'p') {
      counter = 3;
      if (strncmp(p, "pre", 3) == 0) {
        offset = -20;
        p += 2;
      }
    } else if (*p != '.') {
      counter = 3;
      offset = *p == 'b' ? -50 : -100;
    }
    number = 0;
  }
  if (counter <= 3)
    slot[counter] = number;
  return clamp32(slot[0] * 10000 + slot[1] * 100 + slot[2] + offset);
}
