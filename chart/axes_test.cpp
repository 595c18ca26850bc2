// The chart's axes planned from the data's extent and the options: each
// range and its ticks worked out by hand from the rules axes.hpp and
// svg.hpp state (steps of 1, 2 or 5 times a power of ten, at most ten
// intervals, limits on ticks, 3% headroom above the peak, the floor, one
// value widened to a unit, ticks at 1, 2 and 5 in each decade).
#include "chart/axes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sonabrik::axis;
using sonabrik::chart_extent;
using sonabrik::chart_options;

const std::string minus = "\xE2\x88\x92"; // U+2212, the tick numbers' minus sign
constexpr double inf = std::numeric_limits<double>::infinity();

struct expected_tick {
  double value;
  std::string label;
};

struct axes_case {
  const char *what;
  chart_extent data;
  chart_options options;
  bool level; // the level axis, else the horizontal one
  double lo, hi;
  bool log;
  std::vector<expected_tick> ticks;
  bool floor_at_bottom = true;
};

chart_options on(axis a) {
  chart_options o;
  o.x_axis = a;
  return o;
}
chart_options levels(std::optional<double> lo, std::optional<double> hi) {
  chart_options o;
  o.y_min = lo;
  o.y_max = hi;
  return o;
}
chart_options from(axis a, double x_min) {
  chart_options o = on(a);
  o.x_min = x_min;
  return o;
}

// Ticks from `first` in steps of `step`, numbered with `labels` in order.
std::vector<expected_tick> every(double first, double step, std::vector<std::string> labels) {
  std::vector<expected_tick> t;
  for (std::size_t k = 0; k < labels.size(); ++k)
    t.push_back({first + step * static_cast<double>(k), labels[k]});
  return t;
}

const chart_extent tone{1.8, 38.9, -20, 60};

const axes_case cases[] = {
    // 37.1 ERB: steps 2 (20 intervals from 0 to 40) and finer are too many,
    // 5 gives 0 to 40 in 8.
    {"erb_from_the_data",
     tone,
     {},
     false,
     0,
     40,
     false,
     every(0, 5, {"0", "5", "10", "15", "20", "25", "30", "35", "40"})},
    // Step 5: -20 and at least 60 + 0.03 * 80 = 62.4, so 65: 17 intervals.
    // Step 10: -20 to 70, 9 intervals.
    {"levels_with_headroom",
     tone,
     {},
     true,
     -20,
     70,
     false,
     every(-20, 10, {minus + "20", minus + "10", "0", "10", "20", "30", "40", "50", "60", "70"})},
    // -55 to 60: step 10 gives -60 to 70 (60 + 0.03 * 120 = 63.6), 13
    // intervals; step 20 gives -60 to 80, 7.
    {"levels_from_far_down",
     {1.8, 38.9, -55, 60},
     {},
     true,
     -60,
     80,
     false,
     every(-60, 20, {minus + "60", minus + "40", minus + "20", "0", "20", "40", "60", "80"})},
    // Nothing above the floor: from the floor to 0 dB, the top kept; step 5
    // gives 20 intervals, 10 gives 10.
    {"only_the_floor",
     {1.8, 38.9, inf, -100},
     {},
     true,
     -100,
     0,
     false,
     every(-100, 10,
           {minus + "100", minus + "90", minus + "80", minus + "70", minus + "60", minus + "50",
            minus + "40", minus + "30", minus + "20", minus + "10", "0"})},
    // -99 to 1500: step 100 gives -100 to 1600 (1500 + 0.03 * 1600 = 1548),
    // 17 intervals; step 200 would start at -200, below the floor, so it
    // starts at the floor and runs to 1600 (1548 up to a multiple of 200):
    // 8.5 intervals, the ticks the multiples of 200 inside.
    {"held_at_the_floor",
     {1.8, 38.9, -99, 1500},
     {},
     true,
     -100,
     1600,
     false,
     every(0, 200, {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600"})},
    // One level: 39.5 to 40.5; step 0.1 gives 39.5 to 40.6 (40.5 + 0.03),
    // 11 intervals; step 0.2 gives 39.4 to 40.6 (40.5 + 0.03 * 1.1 =
    // 40.533), 6, numbered with one decimal.
    {"one_level",
     {10, 20, 40, 40},
     {},
     true,
     39.4,
     40.6,
     false,
     every(39.4, 0.2, {"39.4", "39.6", "39.8", "40.0", "40.2", "40.4", "40.6"})},
    // One ERB number: 9.5 to 10.5, steps of 0.1 (10 intervals).
    {"one_erb_number",
     {10, 10, 0, 60},
     {},
     false,
     9.5,
     10.5,
     false,
     every(9.5, 0.1,
           {"9.5", "9.6", "9.7", "9.8", "9.9", "10.0", "10.1", "10.2", "10.3", "10.4", "10.5"})},
    // Given levels stay as given; 70 dB in steps of 10.  The floor is then
    // not held at the bottom.
    {"given_levels", tone, levels(0, 70), true, 0, 70, false,
     every(0, 10, {"0", "10", "20", "30", "40", "50", "60", "70"}), false},
    // A given top below all the data: the range is the 10 dB under it,
    // in steps of 1.
    {"given_top_below_the_data", tone, levels(std::nullopt, -30), true, -40, -30, false,
     every(-40, 1,
           {minus + "40", minus + "39", minus + "38", minus + "37", minus + "36", minus + "35",
            minus + "34", minus + "33", minus + "32", minus + "31", minus + "30"})},
    // Linear frequency from a given 100 Hz to the data's 5000: step 500
    // gives 9.8 intervals, the ticks its multiples inside.
    {"given_low_frequency",
     {50, 5000, -20, 60},
     from(axis::linear, 100),
     false,
     100,
     5000,
     false,
     every(500, 500,
           {"500", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000"})},
    // Logarithmic: 50 Hz is a mark, 15000 rounds up to 20000; 2.6 decades,
    // every tick numbered.
    {"log_under_four_decades",
     {50, 15000, -20, 60},
     on(axis::log),
     false,
     50,
     20000,
     true,
     {{50, "50"},
      {100, "100"},
      {200, "200"},
      {500, "500"},
      {1000, "1000"},
      {2000, "2000"},
      {5000, "5000"},
      {10000, "10000"},
      {20000, "20000"}}},
    // Below 1 Hz the numbers carry the decimals of their mark.
    {"log_with_decimals",
     {0.2, 50, -20, 60},
     on(axis::log),
     false,
     0.2,
     50,
     true,
     {{0.2, "0.2"},
      {0.5, "0.5"},
      {1, "1"},
      {2, "2"},
      {5, "5"},
      {10, "10"},
      {20, "20"},
      {50, "50"}}},
    // Five decades: ticks at 1, 2 and 5 in each, only the decades numbered.
    {"log_over_four_decades",
     {1, 100000, -20, 60},
     on(axis::log),
     false,
     1,
     100000,
     true,
     {{1, "1"},
      {2, ""},
      {5, ""},
      {10, "10"},
      {20, ""},
      {50, ""},
      {100, "100"},
      {200, ""},
      {500, ""},
      {1000, "1000"},
      {2000, ""},
      {5000, ""},
      {10000, "10000"},
      {20000, ""},
      {50000, ""},
      {100000, "100000"}}},
};

void PrintTo(const axes_case &c, std::ostream *os) {
  *os << c.what;
}

class PlannedAxis : public testing::TestWithParam<axes_case> {};

TEST_P(PlannedAxis, RangeAndTicks) {
  const auto &c = GetParam();
  const auto axes = sonabrik::plan_chart_axes(c.data, c.options);
  const auto &plan = c.level ? axes.y : axes.x;
  const auto near = [](double v) { return 1e-9 * std::max(1.0, std::fabs(v)); };
  EXPECT_NEAR(plan.lo, c.lo, near(c.lo));
  EXPECT_NEAR(plan.hi, c.hi, near(c.hi));
  EXPECT_EQ(plan.log, c.log);
  EXPECT_EQ(axes.floor_at_bottom, c.floor_at_bottom);
  ASSERT_EQ(plan.ticks.size(), c.ticks.size());
  for (std::size_t k = 0; k < c.ticks.size(); ++k) {
    EXPECT_NEAR(plan.ticks[k].value, c.ticks[k].value, near(c.ticks[k].value)) << "tick " << k;
    EXPECT_EQ(plan.ticks[k].label, c.ticks[k].label) << "tick " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlannedAxis, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A given range narrower than the chart draws is refused, naming it.
TEST(PlannedAxis, NarrowGivenRangesAreRefused) {
  chart_options level = levels(10, 10 + 1e-10);
  chart_options horizontal = on(axis::linear);
  horizontal.x_min = 5;
  horizontal.x_max = 5 + 1e-10;
  const std::pair<chart_options, std::string> refused[] = {
      {level, "chart range: the level range from 10 to 10.0000000001 is narrower than the 1e-9 "
              "a chart draws"},
      {horizontal, "chart range: the horizontal range from 5 to 5.0000000001 is narrower than "
                   "the 1e-9 a chart draws"},
  };
  for (const auto &[options, message] : refused) {
    try {
      sonabrik::plan_chart_axes(tone, options);
      ADD_FAILURE() << "no error for: " << message;
    } catch (const sonabrik::error &e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

} // namespace
