// Who holds the removal lock, as /proc/locks says: the line of an flock on
// the lock file's device and inode, and nothing else.
#include <gtest/gtest.h>

#include "lock.h"

#include <string>
#include <sys/sysmacros.h>

namespace {

struct HolderCase {
  const char *what;
  const char *locks;
  pid_t holder;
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
  for (const HolderCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lock_holder(c.locks, dev, 1234), c.holder);
  }
}

} // namespace
