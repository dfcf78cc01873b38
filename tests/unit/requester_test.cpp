// The requesting user's uid comes from variables whoever started us can
// set: anything but a plain decimal below (uid_t)-1 must be refused, above
// all a value that wraps round to root.
#include "requester.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

// The uid column counts only where valid is true; for a refused text the test expects the result
// to be left alone.
struct UidCase {
  const char *text;
  bool valid;
  uid_t uid;
};

TEST(ParseUid, DecimalBelowNoUserOnly) {
  const UidCase cases[] = {
      {"0", true, 0},
      {"1000", true, 1000},
      {"65534", true, 65534},
      {"007", true, 7},
      {"4294967294", true, 4294967294U},
      // (uid_t)-1 is "no user", and the values past it wrap round.
      {"4294967295", false, 0},
      {"4294967296", false, 0},
      {"4294968296", false, 0},
      {"18446744073709551616", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1000", false, 0},
      {" 1000", false, 0},
      {"1000 ", false, 0},
      {"1000\n", false, 0},
      {"0x3e8", false, 0},
      {"1e3", false, 0},
      {"10.0", false, 0},
  };
  for (const UidCase &c : cases) {
    // No row yields 12345, so a write on refusal shows. "4294968296" is 2^32 + 1000: the result
    // must stay 12345, not become 1000.
    uid_t uid = 12345;
    EXPECT_EQ(parse_uid(c.text, uid), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(uid, c.valid ? c.uid : 12345) << '"' << c.text << "\" changed the result";
  }
  // An unset variable reads as a null pointer, so null must be refused like any other bad text.
  uid_t uid = 0;
  EXPECT_FALSE(parse_uid(nullptr, uid));
}

struct RequesterCase {
  const char *pkexec_uid;
  const char *sudo_uid;
  bool found;
  uid_t uid;
  const char *from;
};

TEST(RequesterUid, PkexecFirstThenSudoEachStrictly) {
  // A refused PKEXEC_UID counts as absent: 4294967296 is 2^32 and would wrap to 0, so the third
  // row expects SUDO_UID's 2000 instead.
  const RequesterCase cases[] = {
      {"1000", "2000", true, 1000, "PKEXEC_UID"},
      {nullptr, "2000", true, 2000, "SUDO_UID"},
      {"4294967296", "2000", true, 2000, "SUDO_UID"},
      {"4294967296", nullptr, false, 0, nullptr},
      {"", " 0", false, 0, nullptr},
      {nullptr, nullptr, false, 0, nullptr},
  };
  // Failures name the row by index, since either text may be null.
  for (size_t i = 0; i < std::size(cases); i++) {
    const RequesterCase &c = cases[i];
    for (const auto &[name, value] :
         {std::pair{"PKEXEC_UID", c.pkexec_uid}, std::pair{"SUDO_UID", c.sudo_uid}}) {
      // Null means unset, which differs from the set but empty "". Both variables are handled for
      // each row, so no value carries over.
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    uid_t uid = 0;
    const char *from = nullptr;
    ASSERT_EQ(requester_uid(uid, &from), c.found) << "case " << i;
    if (c.found) {
      EXPECT_EQ(uid, c.uid) << "case " << i;
      EXPECT_STREQ(from, c.from) << "case " << i;
    }
  }
  // The environment belongs to the whole process; clearing it here does not depend on which row
  // comes last.
  unsetenv("PKEXEC_UID");
  unsetenv("SUDO_UID");
}

} // namespace
