// The requesting user's uid, from the variables pkexec and sudo set.
#include "requester.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

bool parse_uid(const char *text, uid_t &uid) {
  if (text == nullptr || *text == '\0')
    return false;
  uint64_t value = 0;
  for (const char *c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
    // 4294967295 is refused at its last digit.
    if (value >= UINT32_MAX)
      return false;
  }
  uid = static_cast<uid_t>(value);
  return true;
}

bool requester_uid(uid_t &uid, const char **from) {
  for (const char *name : {"PKEXEC_UID", "SUDO_UID"}) {
    // An unset or malformed PKEXEC_UID falls through to SUDO_UID; uid is written only on success.
    if (parse_uid(getenv(name), uid)) {
      if (from != nullptr)
        *from = name;
      return true;
    }
  }
  return false;
}
