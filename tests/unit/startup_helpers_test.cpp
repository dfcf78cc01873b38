// findMypath, program_dir and tuv_strlcpy: the program directory that the
// catalog lookup starts from, and the bounded copy behind it; the check that
// keeps a translated printf format from taking other arguments.
#include "translation.h"
#include "tuv.h"
#include "tuvstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// Started by a bare name from some directory, the program still knows where
// it lies, and never answers with the current directory.
TEST(ProgramDir, TheExecutablesDirectoryWhateverArgv0Says) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string expected(exe, strrchr(exe, '/') + 1);
  ASSERT_EQ(expected[0], '/');
  for (const char *argv0 : {"tuv-uninstall", "./tuv-uninstall", "/elsewhere/tuv-uninstall", ""}) {
    SCOPED_TRACE(argv0);
    EXPECT_EQ(program_dir(argv0), expected);
  }
}

struct FormatCase {
  std::string what;
  const char *english;
  const char *translated;
  bool used;
};

TEST(SameConversions, OnlyTheEnglishArgumentsInAnyOrder) {
  const char two[] = "Removing %1$s v%2$s...";
  const FormatCase cases[] = {
      {"same order", two, "Entferne %1$s v%2$s...", true},
      {"swapped", two, "v%2$s of %1$s...", true},
      {"percent sign added", two, "%1$s v%2$s: 100%%", true},
      {"no translation", two, two, true},
      {"one used twice", two, "%1$s %1$s v%2$s", false},
      {"one missing", two, "Removing %1$s...", false},
      {"none", two, "Removing...", false},
      {"third argument", two, "%1$s v%2$s %3$s", false},
      {"%n writes to memory", two, "%1$s v%2$s%n", false},
      {"positional %n", two, "%1$s v%2$s%3$n", false},
      {"%p", two, "%1$s v%2$s %p", false},
      {"plain, the same arguments in order", two, "%s v%s", true},
      {"number for text", two, "%1$d v%2$s", false},
      {"width from an argument", two, "%1$*2$s", false},
      {"width added", two, "%1$999999s v%2$s", false},
      {"positional mixed with plain", two, "%1$s v%s", false},
      {"dangling percent", two, "%1$s v%2$s %", false},
      {"number kept", "exit status %d", "Exit-Status %d", true},
      {"number becomes text", "exit status %d", "Exit-Status %s", false},
      {"plain made positional", "exit status %d", "Status %1$d", true},
      {"nothing to take", "Removal Failed!", "100% kaputt", false},
      {"literal percent kept", "Removal Failed!", "100%% kaputt", true},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.what + ": " + c.translated);
    EXPECT_EQ(same_conversions(c.english, c.translated), c.used);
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

TEST(Split, KeepsEveryPieceEmptyOnesToo) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {""}},
      {"de", {"de"}},
      {"de:fr", {"de", "fr"}},
      {":de::fr:", {"", "de", "", "fr", ""}},
      {":", {"", ""}},
  };
  for (const auto &[text, pieces] : cases)
    EXPECT_EQ(split(text, ':'), pieces) << "\"" << text << "\"";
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
