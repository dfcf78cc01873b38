// findMypath and tuv_strlcpy: the program directory that the catalog lookup
// starts from, and the bounded copy behind it.
#include "tuv.h"
#include "tuvstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

namespace {

bool is_dev_null(int fd) {
  struct stat st {};
  struct stat null_st {};
  return fstat(fd, &st) == 0 && stat("/dev/null", &null_st) == 0 && st.st_rdev == null_st.st_rdev &&
         S_ISCHR(st.st_mode);
}

// In a child: close the descriptors in mask, let the program repair them,
// then report through the exit code which of 0, 1, 2 are not /dev/null.
int repaired_with_closed(unsigned mask) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; fd++)
      if ((mask & (1U << fd)) != 0)
        close(fd);
    ensure_std_descriptors();
    unsigned wrong = 0;
    for (int fd = 0; fd <= 2; fd++)
      if ((mask & (1U << fd)) != 0 && !is_dev_null(fd))
        wrong |= 1U << fd;
    // A pipe made now must not land on a standard descriptor.
    int fds[2];
    if (pipe(fds) != 0 || fds[0] <= 2 || fds[1] <= 2)
      wrong |= 8;
    _exit(static_cast<int>(wrong));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(StdDescriptors, ClosedOnesAreOpenedOnDevNull) {
  for (unsigned mask = 1; mask < 8; mask++) {
    SCOPED_TRACE("closed mask " + std::to_string(mask));
    EXPECT_EQ(repaired_with_closed(mask), 0);
  }
}
