// Which displays the launcher may ever grant root: those reached through a
// local socket, never one across the network.
#include "display-grant.h"

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
  const char *name;
  bool local;
};

TEST(LocalDisplay, NoHostOrUnixOnly) {
  const DisplayCase cases[] = {
      {":0", true},
      {":12", true},
      {":0.1", true},
      {"unix:3", true},
      {"unix:3.0", true},
      {"localhost:10.0", false},
      {"127.0.0.1:0", false},
      {"host.example.com:0", false},
      {"[::1]:0", false},
      {"unixx:0", false},
      {"", false},
      {":", false},
      {":x", false},
      {":0x", false},
      {"0", false},
  };
  for (const DisplayCase &c : cases)
    EXPECT_EQ(local_display(c.name), c.local) << c.name;
}

} // namespace
