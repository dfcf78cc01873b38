// findMypath and tuv_strlcpy: the program directory that the catalog lookup
// starts from, and the bounded copy behind it.
#include "tuv.h"
#include "tuvstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PathCase {
  std::string what;
  std::string argv0;
  std::string expected;
};

TEST(FindMypath, DirectoryPartOfTheProgramPath) {
  const std::string x1023(1023, 'x');
  const std::string x1022(1022, 'x');
  const std::string x500(500, 'x');
  const PathCase cases[] = {
      {"bare name", "prog", "./"},
      {"empty", "", "./"},
      {"absolute", "/a/b/prog", "/a/b/"},
      {"root", "/prog", "/"},
      {"relative", "./prog", "./"},
      {"backslash", "a\\b", "a\\"},
      {"right-most of mixed separators", "a/b\\c", "a/b\\"},
      {"slash after backslash", "a\\b/c", "a\\b/"},
      {"trailing separator", "/a/b/", "/a/b/"},
      {"only a separator", "/", "/"},
      // Only the first 1023 characters are looked at.
      {"separator at character 1024", x1023 + "/" + std::string(976, 'y'), "./"},
      {"separator at character 1023", x1022 + "/" + std::string(977, 'y'), x1022 + "/"},
      {"separators before and after the cut", x500 + "/" + std::string(999, 'y') + "/z",
       x500 + "/"},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.what);
    const char *got = findMypath(c.argv0.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), c.expected);
  }
}

struct CopyCase {
  std::string src;
  size_t size;
  std::string expected;
};

TEST(TuvStrlcpy, CopiesAtMostSizeMinusOneAndTerminates) {
  const CopyCase cases[] = {
      {"hello", 16, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"}, {"hello", 2, "h"},
      {"hello", 1, ""},       {"", 8, ""},           {"", 1, ""},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE("\"" + c.src + "\" into " + std::to_string(c.size) + " bytes");
    // Guard bytes after the destination show any write beyond size; the
    // final zero keeps a missing terminator a failure, not a wild read.
    std::vector<char> dst(c.size + 9, '#');
    dst.back() = '\0';
    size_t copied = tuv_strlcpy(dst.data(), c.src.c_str(), c.size);
    EXPECT_EQ(copied, c.expected.size()) << "returns the bytes copied, not the source length";
    EXPECT_EQ(std::string(dst.data()), c.expected);
    EXPECT_EQ(std::string(dst.begin() + static_cast<long>(c.size), dst.end() - 1),
              std::string(8, '#'));
  }
}

} // namespace
