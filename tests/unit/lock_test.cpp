// Who holds the removal lock, as /proc/locks says: the line of an flock on
// the lock file's device and inode, and nothing else.
#include <gtest/gtest.h>

#include "lock.h"

#include <string>
#include <sys/sysmacros.h>

namespace {

// One row of a table: what it is, and what it gave against what it should.
void expect_row(const char *what, unsigned long got, unsigned long expected) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got, expected);
}

struct HolderCase {
  const char *what;
  const char *locks;
  pid_t expected;
};

TEST(LockHolder, FromProcLocksTable) {
  // The lock file: device 0:4a (hex in /proc/locks), inode 1234.
  const dev_t dev = makedev(0, 0x4a);
  const HolderCase cases[] = {
      {"the holder", "1: FLOCK  ADVISORY  WRITE 4321 00:4a:1234 0 EOF\n", 4321},
      {"among others",
       "1: POSIX  ADVISORY  WRITE 11 00:4a:99 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 22 fd:01:1234 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 33 00:4a:1234 0 EOF\n",
       33},
      {"a waiter holds nothing", "1: -> FLOCK  ADVISORY  WRITE 55 00:4a:1234 0 EOF\n", 0},
      {"a record lock is no flock", "1: POSIX  ADVISORY  WRITE 66 00:4a:1234 0 EOF\n", 0},
      {"another inode", "1: FLOCK  ADVISORY  WRITE 77 00:4a:12345 0 EOF\n", 0},
      {"another device", "1: FLOCK  ADVISORY  WRITE 77 00:4b:1234 0 EOF\n", 0},
      {"a process of another namespace", "1: FLOCK  ADVISORY  WRITE -1 00:4a:1234 0 EOF\n", 0},
      {"pid 0", "1: FLOCK  ADVISORY  WRITE 0 00:4a:1234 0 EOF\n", 0},
      {"a pid beyond any", "1: FLOCK  ADVISORY  WRITE 99999999999 00:4a:1234 0 EOF\n", 0},
      {"a file field with more after it", "1: FLOCK  ADVISORY  WRITE 88 00:4a:1234x 0 EOF\n", 0},
      {"a cut line", "1: FLOCK  ADVISORY  WRITE 88\n", 0},
      {"nothing", "", 0},
  };
  for (const HolderCase &c : cases)
    expect_row(c.what, static_cast<unsigned long>(lock_holder(c.locks, dev, 1234)),
               static_cast<unsigned long>(c.expected));
}

struct WindowCase {
  const char *what;
  const char *text;
  unsigned long expected;
};

// The lock file names the holder's window after its pid: anything else in
// it names no window.
TEST(LockWindow, ForTheHolderOnly) {
  const WindowCase cases[] = {
      {"pid and window", "4321\n62914566\n", 62914566},
      {"the largest X id", "4321\n536870911\n", 536870911},
      {"beyond any X id", "4321\n536870912\n", 0},
      {"far beyond", "4321\n99999999999999999999\n", 0},
      {"another pid", "4322\n62914566\n", 0},
      {"a pid that only begins with it", "43210\n62914566\n", 0},
      {"the pid alone, as before a window", "4321\n", 0},
      {"an unended window line", "4321\n62914566", 0},
      {"window 0", "4321\n0\n", 0},
      {"a leading zero", "4321\n062914566\n", 0},
      {"a sign", "4321\n+62914566\n", 0},
      {"hex", "4321\n0x3c00006\n", 0},
      {"an empty line", "4321\n\n", 0},
      {"nothing", "", 0},
  };
  for (const WindowCase &c : cases)
    expect_row(c.what, lock_window(c.text, 4321), c.expected);
  EXPECT_EQ(lock_window("0\n62914566\n", 0), 0UL);
}

} // namespace
