// The chart's axes planned from the data's extent and the options: each
// range and its ticks worked out by hand from the rules axes.hpp and
// svg.hpp state (steps of 1, 2 or 5 times a power of ten, at most eleven
// numbers far enough apart for the room, the ends on half steps, 3%
// headroom above the peak, the floor, one value widened to a unit; on the
// logarithmic axis ends of one significant digit, ticks at 1, 2 and 5 in
// each decade, minor marks at the other digits).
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
  std::vector<expected_tick> ticks; // those drawn with a grid line: the numbers, and on a
                                    // logarithmic axis 2 and 5 when not numbered
  std::vector<double> minor;        // the short marks without a number
  bool floor_at_bottom = true;
  double width = 0, height = 0; // of the plot area; 0: no limit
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
chart_options between(axis a, double x_min, double x_max) {
  chart_options o = from(a, x_min);
  o.x_max = x_max;
  return o;
}

// Ticks from `first` in steps of `step`, numbered with `labels` in order.
std::vector<expected_tick> every(double first, double step, std::vector<std::string> labels) {
  std::vector<expected_tick> t;
  for (std::size_t k = 0; k < labels.size(); ++k)
    t.push_back({first + step * static_cast<double>(k), labels[k]});
  return t;
}
// `count` values from `first` in steps of `step`.
std::vector<double> values(double first, double step, int count) {
  std::vector<double> v;
  for (int k = 0; k < count; ++k) v.push_back(first + step * k);
  return v;
}
// The minor marks of a logarithmic axis: 3, 4, 6, 7, 8 and 9 times each
// power of ten from 10^k0 to 10^k1, within [lo, hi].
std::vector<double> digits(int k0, int k1, double lo, double hi) {
  std::vector<double> v;
  for (int k = k0; k <= k1; ++k)
    for (const int m : {3, 4, 6, 7, 8, 9}) {
      const double x = m * std::pow(10.0, k);
      if (x >= lo * (1 - 1e-12) && x <= hi * (1 + 1e-12)) v.push_back(x);
    }
  return v;
}

const chart_extent tone{1.8, 38.9, -20, 60};
// The 1000 Hz tone's frequencies, 49.0 to 14920.8 Hz.
const chart_extent tone_hz{49.0, 14920.8, -20, 60};

// Each case worked out from the rules (axes.hpp): the step is the smallest
// of 1, 2, 5 times a power of ten giving at most eleven numbers (and, with
// a size, numbers far enough apart); the ends move out to the next
// multiple of half the step; the half steps between numbers are minor.
const axes_case cases[] = {
    // 37.1 ERB: steps of 2 put the ends at 1 and 39 (multiples of 1) and
    // number 2 to 38, 19 numbers; steps of 5 put them at 0 and 40
    // (multiples of 2.5), 9 numbers.
    {"erb_from_the_data",
     tone,
     {},
     false,
     0,
     40,
     false,
     every(0, 5, {"0", "5", "10", "15", "20", "25", "30", "35", "40"}),
     values(2.5, 5, 8)},
    // Step 5: -20 and at least 60 + 0.03 * 80 = 62.4, so 62.5: numbers -20
    // to 60, 17.  Step 10: -20 to 65, numbers -20 to 60, 9.
    {"levels_with_headroom",
     tone,
     {},
     true,
     -20,
     65,
     false,
     every(-20, 10, {minus + "20", minus + "10", "0", "10", "20", "30", "40", "50", "60"}),
     values(-15, 10, 9)},
    // -55 to 60: step 10 gives -55 to 65 (60 + 0.03 * 115 = 63.45), numbers
    // -50 to 60, 12; step 20 gives -60 to 70 (63.6), numbers -60 to 60, 7.
    {"levels_from_far_down",
     {1.8, 38.9, -55, 60},
     {},
     true,
     -60,
     70,
     false,
     every(-60, 20, {minus + "60", minus + "40", minus + "20", "0", "20", "40", "60"}),
     values(-50, 20, 7)},
    // Nothing above the floor: from the floor to 0 dB, the top kept; step 5
    // gives 21 numbers, 10 gives 11.
    {"only_the_floor",
     {1.8, 38.9, inf, -100},
     {},
     true,
     -100,
     0,
     false,
     every(-100, 10,
           {minus + "100", minus + "90", minus + "80", minus + "70", minus + "60", minus + "50",
            minus + "40", minus + "30", minus + "20", minus + "10", "0"}),
     values(-95, 10, 10)},
    // -99 to 1500: step 100 gives -100 to 1550 (1500 + 0.03 * 1600 = 1548),
    // numbers -100 to 1500, 17; step 200 gives -100 (a multiple of 100, and
    // the floor) to 1600, numbers 0 to 1600, 9.
    {"held_at_the_floor",
     {1.8, 38.9, -99, 1500},
     {},
     true,
     -100,
     1600,
     false,
     every(0, 200, {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600"}),
     values(-100, 200, 9)},
    // A level sweep to 100 dB whose lowest level above the floor is
    // -99.98: step 10 gives -100 to 110 (100 + 0.03 * 200 = 106), 22
    // numbers; step 20 gives -100 to 110, numbers -100 to 100, 11.
    {"levels_of_a_sweep",
     {1.8, 38.9, -99.98, 100},
     {},
     true,
     -100,
     110,
     false,
     every(-100, 20,
           {minus + "100", minus + "80", minus + "60", minus + "40", minus + "20", "0", "20", "40",
            "60", "80", "100"}),
     values(-90, 20, 11)},
    // One level: 39.5 to 40.5; step 0.05 gives 39.5 to 40.55 (40.5 + 0.03
    // * 1 = 40.53), 22 numbers; step 0.1 gives 39.5 to 40.55, numbers 39.5
    // to 40.5, 11, with one decimal.
    {"one_level",
     {10, 20, 40, 40},
     {},
     true,
     39.5,
     40.55,
     false,
     every(
         39.5, 0.1,
         {"39.5", "39.6", "39.7", "39.8", "39.9", "40.0", "40.1", "40.2", "40.3", "40.4", "40.5"}),
     values(39.55, 0.1, 11)},
    // One ERB number: 9.5 to 10.5, steps of 0.1 (11 numbers).
    {"one_erb_number",
     {10, 10, 0, 60},
     {},
     false,
     9.5,
     10.5,
     false,
     every(9.5, 0.1,
           {"9.5", "9.6", "9.7", "9.8", "9.9", "10.0", "10.1", "10.2", "10.3", "10.4", "10.5"}),
     values(9.55, 0.1, 10)},
    // Given levels stay as given; 70 dB in steps of 10.  The floor is then
    // not held at the bottom.
    {"given_levels", tone, levels(0, 70), true, 0, 70, false,
     every(0, 10, {"0", "10", "20", "30", "40", "50", "60", "70"}), values(5, 10, 7), false},
    // A given top below all the data: the range is the 10 dB under it,
    // in steps of 1.
    {"given_top_below_the_data", tone, levels(std::nullopt, -30), true, -40, -30, false,
     every(-40, 1,
           {minus + "40", minus + "39", minus + "38", minus + "37", minus + "36", minus + "35",
            minus + "34", minus + "33", minus + "32", minus + "31", minus + "30"}),
     values(-39.5, 1, 10)},
    // Linear frequency from a given 100 Hz to the data's 5000: step 200
    // gives 25 numbers, step 500 gives 500 to 5000, 10.
    {"given_low_frequency",
     {50, 5000, -20, 60},
     from(axis::linear, 100),
     false,
     100,
     5000,
     false,
     every(500, 500,
           {"500", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000"}),
     values(250, 500, 10)},
    // The tone's frequencies on a linear axis 220 pixels wide: steps of
    // 1000 give 16 numbers; steps of 2000 end at 15000 (a multiple of 1000)
    // with numbers 0 to 14000, 2000 / 15000 * 220 = 29.3 pixels apart, less
    // than the widest, "14000" (5 * 7.2 = 36 pixels), and 12; steps of 5000
    // give 0 to 15000 with four numbers 73.3 pixels apart.
    {"linear_in_little_room", tone_hz, on(axis::linear), false, 0, 15000, false,
     every(0, 5000, {"0", "5000", "10000", "15000"}), values(2500, 5000, 3), true, 220},
    // Levels -20 to 60 on 100 pixels: steps of 10 give 9 numbers 10 / 85 *
    // 100 = 11.8 pixels apart, less than 20; steps of 20 give -20 to 70
    // (62.4 up to a multiple of 10), numbers 22.2 pixels apart.
    {"levels_in_little_room",
     tone,
     {},
     true,
     -20,
     70,
     false,
     every(-20, 20, {minus + "20", "0", "20", "40", "60"}),
     values(-10, 20, 5),
     true,
     0,
     100},
    // Logarithmic: 50 Hz is a value of one digit, 15000 rounds up to 20000;
    // 2.6 decades, every 1, 2 and 5 numbered, the other digits minor.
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
      {20000, "20000"}},
     digits(1, 4, 50, 20000)},
    // The tone's 49.0 Hz rounds down to 40, a minor mark: the axis runs
    // from 40 to 20000 Hz.
    {"log_from_49_hz",
     tone_hz,
     on(axis::log),
     false,
     40,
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
      {20000, "20000"}},
     digits(1, 4, 40, 20000)},
    // The same on 220 pixels: 1 and 2 would be log10(2) / log10(500) * 220
    // = 24.5 pixels apart, less than "20000" and 12 (48): only the decades
    // are numbered.
    {"log_in_little_room",
     tone_hz,
     on(axis::log),
     false,
     40,
     20000,
     true,
     {{50, ""},
      {100, "100"},
      {200, ""},
      {500, ""},
      {1000, "1000"},
      {2000, ""},
      {5000, ""},
      {10000, "10000"},
      {20000, ""}},
     digits(1, 4, 40, 20000),
     true,
     220},
    // Below 1 Hz the numbers carry the decimals of their mark.
    {"log_with_decimals",
     {0.2, 50, -20, 60},
     on(axis::log),
     false,
     0.2,
     50,
     true,
     {{0.2, "0.2"}, {0.5, "0.5"}, {1, "1"}, {2, "2"}, {5, "5"}, {10, "10"}, {20, "20"}, {50, "50"}},
     digits(-1, 1, 0.2, 50)},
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
      {100000, "100000"}},
     digits(0, 4, 1, 100000)},
    // 900 to 1100 Hz: 900 is a value of one digit, 1100 rounds up to 2000.
    {"log_within_a_decade",
     {900, 1100, -20, 60},
     on(axis::log),
     false,
     900,
     2000,
     true,
     {{1000, "1000"}, {2000, "2000"}},
     {900}},
    // A given 300 to 900 Hz holds one of 1, 2 and 5 (500): every digit is
    // numbered.
    {"log_given_within_a_decade",
     {49, 14920.8, -20, 60},
     between(axis::log, 300, 900),
     false,
     300,
     900,
     true,
     {{300, "300"},
      {400, "400"},
      {500, "500"},
      {600, "600"},
      {700, "700"},
      {800, "800"},
      {900, "900"}},
     {}},
};

void PrintTo(const axes_case &c, std::ostream *os) {
  *os << c.what;
}

class PlannedAxis : public testing::TestWithParam<axes_case> {};

TEST_P(PlannedAxis, RangeAndTicks) {
  const auto &c = GetParam();
  const auto axes = sonabrik::plan_chart_axes(c.data, c.options, c.width, c.height);
  const auto &plan = c.level ? axes.y : axes.x;
  const auto near = [](double v) { return 1e-9 * std::max(1.0, std::fabs(v)); };
  EXPECT_NEAR(plan.lo, c.lo, near(c.lo));
  EXPECT_NEAR(plan.hi, c.hi, near(c.hi));
  EXPECT_EQ(plan.log, c.log);
  EXPECT_EQ(axes.floor_at_bottom, c.floor_at_bottom);
  std::vector<sonabrik::axis_plan::tick> major, minor;
  for (std::size_t k = 0; k < plan.ticks.size(); ++k) {
    const auto &t = plan.ticks[k];
    (t.minor ? minor : major).push_back(t);
    if (k > 0) {
      EXPECT_GT(t.value, plan.ticks[k - 1].value) << "tick " << k << " out of order";
    }
    EXPECT_TRUE(t.value >= plan.lo - near(plan.lo) && t.value <= plan.hi + near(plan.hi))
        << "tick " << t.value << " outside the range";
  }
  ASSERT_EQ(major.size(), c.ticks.size());
  for (std::size_t k = 0; k < c.ticks.size(); ++k) {
    EXPECT_NEAR(major[k].value, c.ticks[k].value, near(c.ticks[k].value)) << "tick " << k;
    EXPECT_EQ(major[k].label, c.ticks[k].label) << "tick " << k;
  }
  ASSERT_EQ(minor.size(), c.minor.size());
  for (std::size_t k = 0; k < c.minor.size(); ++k) {
    EXPECT_NEAR(minor[k].value, c.minor[k], near(c.minor[k])) << "minor tick " << k;
    EXPECT_EQ(minor[k].label, "") << "minor tick " << k;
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
