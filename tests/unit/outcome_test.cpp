// What the end panes say of a removal: how long it took, in the unit a
// person reads, carried over at each boundary.
#include "outcome.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

struct DurationCase {
  double seconds;
  const char *text;
};

TEST(DurationText, SecondsMinutesHoursAtTheirBoundaries) {
  setlocale(LC_ALL, "C");
  const DurationCase cases[] = {
      {0, "0 s"},
      {-3, "0 s"},
      {0.4, "0 s"},
      {1, "1 s"},
      {59, "59 s"},
      {59.4, "59 s"},
      {59.5, "1 min 0 s"},
      {60, "1 min 0 s"},
      {61, "1 min 1 s"},
      {3599, "59 min 59 s"},
      {3600, "1 h 0 min"},
      {3659, "1 h 0 min"},
      {3661, "1 h 1 min"},
      {86399, "23 h 59 min"},
      {90061, "25 h 1 min"},
  };
  for (const DurationCase &c : cases)
    EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds << " s";
}

} // namespace
