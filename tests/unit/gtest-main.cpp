#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Death tests fork a process that holds an X connection; re-executing is the safe style.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
