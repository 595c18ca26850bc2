/*
 * Runs the level check on short component lists in two ways: LEVELBAD directly for the index it
 * returns, and LEVELCHK inside a captured dialogue for its message and its stop. Passing lists
 * must give index 0, no output and no stop; failing ones must give the index of the first bad
 * entry and one exact console line.
 */
#include "excitation/levelchk.hpp"

#include "stimulus/complist.hpp"
#include "tests/support/capture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

struct COMPONENT {
  double freq;
  double level;
};

DIALOGUE_RESULT CHECK(const std::vector<COMPONENT> &list) {
  COMP_ARRAY freq{}, level{};
  std::int32_t count = 0;
  for (const auto &c : list) {
    // Counting up before storing puts the first component in entry 1, where the check starts
    // reading; entry 0 stays zero.
    ++count;
    freq[count] = c.freq;
    level[count] = c.level;
  }
  return RUN_DIALOGUE("", [&] { LEVELCHK(freq, level, count); });
}

const std::string TAIL = " dB, outside -1000 to 1000 dB: stopping ...\r\n";
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(LevelCheck, LevelsWithinTheBoundsPass) {
  // The bounds themselves, and an empty list.
  for (const auto &list : std::vector<std::vector<COMPONENT>>{
           {}, {{20.0, -1000.0}, {1000.0, 0.0}, {18000.0, 1000.0}}, {{1000.0, 999.99}}}) {
    COMP_ARRAY level{};
    for (std::size_t k = 0; k < list.size(); ++k) level[k + 1] = list[k].level;
    EXPECT_EQ(LEVELBAD(level, static_cast<std::int32_t>(list.size())), 0);
    const auto r = CHECK(list);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
  }
}

TEST(LevelCheck, TheFirstLevelOutsideIsNamedAndTheRunStops) {
  struct CASE {
    std::vector<COMPONENT> list;
    std::string message;
  };
  // The nextafter levels are the closest doubles beyond each bound. F10.1 rounds them to the bound
  // itself, so the message shows 1000.0 although the unrounded level fails.
  const std::vector<CASE> cases = {
      {{{1000.0, std::nextafter(1000.0, INF)}},
       "The component at  1000.0 Hz has the level     1000.0" + TAIL},
      {{{1000.0, std::nextafter(-1000.0, -INF)}},
       "The component at  1000.0 Hz has the level    -1000.0" + TAIL},
      {{{20.0, INF}}, "The component at    20.0 Hz has the level ++++++++++" + TAIL},
      {{{20.0, -INF}}, "The component at    20.0 Hz has the level ----------" + TAIL},
      {{{20.0, std::nan("")}}, "The component at    20.0 Hz has the level ??????????" + TAIL},
      // Too wide for the field.
      {{{18000.0, 1e308}}, "The component at 18000.0 Hz has the level **********" + TAIL},
      // In list order: the first one outside, not the worst.
      {{{100.0, 60.0}, {200.0, 1500.0}, {300.0, INF}},
       "The component at   200.0 Hz has the level     1500.0" + TAIL},
  };
  for (const CASE &c : cases) {
    COMP_ARRAY level{};
    for (std::size_t k = 0; k < c.list.size(); ++k) level[k + 1] = c.list[k].level;
    const auto count = static_cast<std::int32_t>(c.list.size());
    // The expected index hangs on the list length: the three-entry list has its first bad level,
    // 1500, at entry 2, the one-entry lists at entry 1. A new case of another shape needs its own
    // expected index.
    EXPECT_EQ(LEVELBAD(level, count), c.list.size() == 3 ? 2 : 1);
    const auto r = CHECK(c.list);
    EXPECT_TRUE(r.stopped);
    // A rejected level still ends the run with status 0, so only the message tells it from a
    // normal end.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, c.message);
    EXPECT_EQ(r.report, "");
  }
}

} // namespace
