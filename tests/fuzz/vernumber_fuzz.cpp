// get_vernumber on arbitrary NUL-terminated strings: it returns normally
// (UBSan guards its arithmetic) and keeps the properties of a version
// number, checked without redoing its walk.
#include "fuzz-check.h"
#include "tuv.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string version(reinterpret_cast<const char *>(data), size);
  const int32_t got = get_vernumber(version.c_str());
  const bool has_digit = std::strpbrk(version.c_str(), "0123456789") != nullptr;
  if (!has_digit)
    fuzz::expect(got == 0, "no digit gives 0");
  fuzz::expect(get_vernumber(("v" + version).c_str()) == got, "a leading letter is skipped");
  if (has_digit)
    fuzz::expect(get_vernumber((version + " 9.9").c_str()) == got,
                 "the version ends at the first blank after it");
  // Three small numbers joined by dots pack as major, minor and patch.
  if (size >= 3) {
    const int major = data[0] % 100, minor = data[1] % 100, patch = data[2] % 100;
    const std::string plain =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    fuzz::expect(get_vernumber(plain.c_str()) == major * 10000 + minor * 100 + patch,
                 "major.minor.patch packs as major * 10000 + minor * 100 + patch");
  }
  return 0;
}
