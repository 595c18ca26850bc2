/*
 * Runs the level check on short component lists, copied into the 1-based arrays it reads, and
 * expects entry 0 for lists within the bounds, else the first offending entry with its frequency
 * and level.
 */
#include "excitation/levelchk.hpp"

#include "stimulus/complist.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct COMPONENT {
  double freq;
  double level;
};

// Entry 0 of both arrays stays zero and unread; an empty list gives count 0, so the check's loop
// never runs.
LEVEL_FAILURE check(const std::vector<COMPONENT> &list) {
  COMP_ARRAY freq{}, level{};
  std::int32_t count = 0;
  for (const auto &c : list) {
    ++count;
    freq[count] = c.freq;
    level[count] = c.level;
  }
  return LEVELCHK(freq, level, count);
}

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(LevelCheck, LevelsWithinTheBoundsPass) {
  // The bounds themselves, and an empty list.
  for (const auto &list : std::vector<std::vector<COMPONENT>>{
           {}, {{20.0, -1000.0}, {1000.0, 0.0}, {18000.0, 1000.0}}, {{1000.0, 999.99}}}) {
    const LEVEL_FAILURE bad = check(list);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.entry, 0);
  }
}

// The interactive program's words for the failure are tested with the
// program (control/stops_test.cpp).
TEST(LevelCheck, TheFirstLevelOutsideIsReturned) {
  struct test_case {
    std::vector<COMPONENT> list;
    std::int32_t entry;
  };
  // The nearest doubles beyond the bounds, which themselves must pass.
  const double up = std::nextafter(1000.0, INF);
  const double down = std::nextafter(-1000.0, -INF);
  const std::vector<test_case> cases = {
      {{{1000.0, up}}, 1},
      {{{1000.0, down}}, 1},
      {{{20.0, INF}}, 1},
      {{{20.0, -INF}}, 1},
      {{{20.0, std::nan("")}}, 1},
      {{{18000.0, 1e308}}, 1},
      // In list order: the first one outside, not the worst.
      {{{100.0, 60.0}, {200.0, 1500.0}, {300.0, INF}}, 2},
  };
  for (const test_case &c : cases) {
    const LEVEL_FAILURE bad = check(c.list);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad.entry, c.entry);
    // Entries count from 1, the vector from 0: entry 2 is list[1], 200 Hz at 1500 dB.
    const COMPONENT &named = c.list[static_cast<std::size_t>(c.entry - 1)];
    EXPECT_EQ(bad.freq, named.freq);
    // NaN is unequal even to itself, so EXPECT_EQ would fail on it.
    if (std::isnan(named.level))
      EXPECT_TRUE(std::isnan(bad.level));
    else
      EXPECT_EQ(bad.level, named.level);
  }
}

} // namespace
