// get_vernumber: version text to one packed integer. Also built alone under
// UBSan, so every case here doubles as a check that no arithmetic overflows.
#include "tuv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct VernumberCase {
  std::string version;
  int32_t expected;
};

void expect_all(const VernumberCase *cases, size_t count) {
  for (size_t n = 0; n < count; n++) {
    const VernumberCase &c = cases[n];
    SCOPED_TRACE("version \"" + c.version + "\"");
    EXPECT_EQ(get_vernumber(c.version.c_str()), c.expected);
  }
}

TEST(GetVernumber, WorkedExamples) {
  const VernumberCase cases[] = {
      {"1.2.3", 10203},    {"2.0", 20000},     {"10.4.1", 100401},
      {"7", 70000},        {"1.2.3.4", 10203}, {"ver3.1", 30100},
      {"3.1 beta", 30100}, {"1.2.3-4", 10203}, {"1.2-3", 10200},
      {"1.2.3b4", 10153},  {"1.2b3", 10150},   {"1b", 9950},
      {"1.0pre2", 9980},   {"2.0pre", 19980},  {"5.0-pre1", 49980},
      {"1p", 10000},       {"1.2rc1", 10100},  {"1.2.3-1.el7", 10103},
      {"1.2b3.4", 10200},  {"1.100", 20000},   {"", 0},
      {"abc", 0},
  };
  expect_all(cases, std::size(cases));
}

// Walk rules the table above leaves implicit.
TEST(GetVernumber, SeparatorsBlanksAndMarkers) {
  const VernumberCase cases[] = {
      // Every white-space byte ends the walk, not only the blank.
      {"1.2\t3", 10200},
      {"1.2\n3", 10200},
      {"1.2\v3", 10200},
      {"1.2\f3", 10200},
      {"1.2\r3", 10200},
      // Leading blanks are skipped like letters: the walk starts at a digit.
      {"  4.5", 40500},
      // A second and third number above 99 carry into the place above.
      {"1.2.345", 10545},
      {"0.0.10000", 10000},
      // Only the last separator's offset survives.
      {"1.2b3x", 10100},
      {"1.2x3b", 10150},
      {"1.2-3.4", 10200},
      // "pr" without "e" is just a "p": no offset, the "r" then costs 100.
      {"1.0pr", 9900},
      // The bytes after "pre" are skipped, so a "pre" at the very end is safe.
      {"3pre", 29980},
      // Slot 3 never counts, whatever lands there.
      {"1.2.3.99999", 10203},
      {"9-99999999999", 90000},
  };
  expect_all(cases, std::size(cases));
}

// Numbers beyond 32 bits: every number stops at INT32_MAX and the packed sum
// is clamped into range, so the function returns normally with a fixed value.
TEST(GetVernumber, HugeNumbersClampInsteadOfOverflowing) {
  const std::string four_hundred_digits(400, '9');
  const VernumberCase cases[] = {
      {"99999999999.1", INT32_MAX},
      {"1.99999999999", INT32_MAX},
      {"1.2.99999999999", INT32_MAX},
      {"4294967296", INT32_MAX},
      {"2147483647.99.99", INT32_MAX},
      {"99999999999b", INT32_MAX},
      {four_hundred_digits, INT32_MAX},
      {"1." + four_hundred_digits + ".1", INT32_MAX},
      // The largest packed value that still fits, and one past it.
      {"214748.36.47", 2147483647},
      {"214748.36.48", INT32_MAX},
      {"214748.37pre", INT32_MAX},
      // Only the final sum is clamped: an offset can bring it back in range.
      {"214748.36.47b", 2147483597},
      {"214748.36.48b", 2147483598},
  };
  expect_all(cases, std::size(cases));
}

} // namespace
