// get_vernumber on arbitrary NUL-terminated strings. Where no number and no
// sum leaves the 32-bit range, the result must be the packed value that a
// plain walk over the string gives; beyond that range any value will do, but
// the function must return normally (UBSan guards its arithmetic).
#include "fuzz-check.h"
#include "tuv.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The walk of the version rules, in 64 bits; false once a value leaves the
// 32-bit range, where the result is not fixed.
bool packed_value(const char *p, int32_t &out) {
  int64_t slot[4] = {0, 0, 0, 0};
  int counter = 0;
  int64_t number = 0;
  int64_t offset = 0;
  while (*p != '\0' && !fuzz::is_digit(*p))
    p++;
  for (; *p != '\0' && !fuzz::is_space(*p); p++) {
    if (fuzz::is_digit(*p)) {
      number = number * 10 + (*p - '0');
      if (number > INT32_MAX)
        return false;
      continue;
    }
    if (counter <= 3)
      slot[counter++] = number;
    offset = 0;
    if (*p == '-') {
      counter = 3;
    } else if (*p == 'p') {
      counter = 3;
      if (p[1] == 'r' && p[2] == 'e') {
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
  const int64_t sum = slot[0] * 10000 + slot[1] * 100 + slot[2] + offset;
  if (sum > INT32_MAX || sum < INT32_MIN)
    return false;
  out = static_cast<int32_t>(sum);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string version(reinterpret_cast<const char *>(data), size);
  const int32_t got = get_vernumber(version.c_str());
  if (std::strpbrk(version.c_str(), "0123456789") == nullptr)
    fuzz::expect(got == 0, "no digit gives 0");
  int32_t want = 0;
  if (packed_value(version.c_str(), want))
    fuzz::expect(got == want, "the packed value of the first three numbers");
  return 0;
}
