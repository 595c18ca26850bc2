// The legend's plans, each worked out by hand from the rules legend.hpp
// states: names read as numbers and units, the colour bar's labels (the
// ends, round values between them far enough apart, placed between the
// curves whose values hold them), the rows of a list too long for its
// room, and the labels at the curves' ends moved apart.
#include "chart/legend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string minus = "\xE2\x88\x92"; // U+2212

// ---- Names read as values.

struct name_case {
  const char *what;
  std::string name;
  std::optional<sonabrik::name_value> value;
};

void PrintTo(const name_case &c, std::ostream *os) {
  *os << c.what;
}

class NameValue : public testing::TestWithParam<name_case> {};

TEST_P(NameValue, Read) {
  const auto &c = GetParam();
  const auto v = sonabrik::read_name_value(c.name);
  ASSERT_EQ(v.has_value(), c.value.has_value()) << "'" << c.name << "'";
  if (!v) return;
  EXPECT_EQ(v->value, c.value->value);
  EXPECT_EQ(v->unit, c.value->unit);
  EXPECT_EQ(v->spaced, c.value->spaced);
}

const name_case names[] = {
    {"level", "0 dB", sonabrik::name_value{0, "dB", true}},
    {"number_alone", "55", sonabrik::name_value{55, "", false}},
    {"decimals", "1.5 kHz", sonabrik::name_value{1.5, "kHz", true}},
    {"negative_unit_joined", "-3dB", sonabrik::name_value{-3, "dB", false}},
    {"percent", "20%", sonabrik::name_value{20, "%", false}},
    {"plus_sign", "+5 dB", sonabrik::name_value{5, "dB", true}},
    {"minus_sign", minus + "10 dB", sonabrik::name_value{-10, "dB", true}},
    {"leading_point", ".5 s", sonabrik::name_value{0.5, "s", true}},
    {"exponent", "1e3 Hz", sonabrik::name_value{1000, "Hz", true}},
    {"e_not_an_exponent", "5eggs", sonabrik::name_value{5, "eggs", false}},
    {"unit_of_two_words", "60 dB tone ", sonabrik::name_value{60, "dB tone", true}},
    {"trailing_blank", "7 ", sonabrik::name_value{7, "", false}},
    {"unit_not_ascii", "5\xC2\xB5s", sonabrik::name_value{5, "\xC2\xB5s", false}},
    {"letters_first", "s1", std::nullopt},
    {"empty", "", std::nullopt},
    {"unit_alone", "dB", std::nullopt},
    {"thousands_comma", "1,000 Hz", std::nullopt},
    {"date", "2024-05", std::nullopt},
    {"two_points", "1.2.3", std::nullopt},
    {"sign_alone", "- 5", std::nullopt},
    {"point_alone", ". dB", std::nullopt},
    {"beyond_a_double", "1e999 dB", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, NameValue, testing::ValuesIn(names),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- The colour bar.

struct bar_case {
  const char *what;
  std::vector<std::string> names;
  double length;
  bool across;
  std::vector<sonabrik::bar_label> labels;
  std::string caption;
};

void PrintTo(const bar_case &c, std::ostream *os) {
  *os << c.what;
}

std::vector<std::string> levels(int first, int step, int last, const std::string &unit) {
  std::vector<std::string> v;
  for (int l = first; step > 0 ? l <= last : l >= last; l += step)
    v.push_back((l < 0 ? minus + std::to_string(-l) : std::to_string(l)) + unit);
  return v;
}

std::vector<std::string> named(int n, const std::string &prefix) {
  std::vector<std::string> v;
  for (int k = 1; k <= n; ++k) v.push_back(prefix + std::to_string(k));
  return v;
}

class ColourBar : public testing::TestWithParam<bar_case> {};

TEST_P(ColourBar, Labels) {
  const auto &c = GetParam();
  std::vector<sonabrik::chart_series> series;
  for (const auto &n : c.names) series.push_back({n, {}});
  const auto plan = sonabrik::plan_colour_bar(series, c.length, c.across);
  EXPECT_EQ(plan.caption, c.caption);
  ASSERT_EQ(plan.labels.size(), c.labels.size());
  for (std::size_t k = 0; k < c.labels.size(); ++k) {
    EXPECT_NEAR(plan.labels[k].at, c.labels[k].at, 1e-12) << "label " << k;
    EXPECT_EQ(plan.labels[k].text, c.labels[k].text) << "label " << k;
  }
}

// Labels every `step` of the unit from `first` to `last`, over a bar from
// `lo` to `hi`.
std::vector<sonabrik::bar_label> ticks(double first, double step, double last, double lo, double hi,
                                       const std::string &unit) {
  std::vector<sonabrik::bar_label> v;
  for (double x = first; step > 0 ? x <= last + 1e-9 : x >= last - 1e-9; x += step) {
    const long r = std::lround(x);
    v.push_back(
        {(x - lo) / (hi - lo), (r < 0 ? minus + std::to_string(-r) : std::to_string(r)) + unit});
  }
  return v;
}

const bar_case bars[] = {
    // 0 to 100 dB in 21 curves, up 200 pixels: labels at least 20 pixels
    // apart; steps of 5 are 10 pixels, of 10 are 20: 0 (the first curve),
    // 10 ... 90, 100 (the last).  Evenly spaced values lie at v / 100.
    {"sweep_up", levels(0, 5, 100, " dB"), 200, false, ticks(0, 10, 100, 0, 100, " dB"), ""},
    // Across, the widest label "100 dB" (6 * 7.2 = 43.2 pixels) and 12
    // apart: steps of 20 are 40 pixels, of 50 are 100.
    {"sweep_across",
     levels(0, 5, 100, " dB"),
     200,
     true,
     {{0, "0 dB"}, {0.5, "50 dB"}, {1, "100 dB"}},
     ""},
    // Falling levels: the first curve, 100 dB, at the bar's start.
    {"falling", levels(100, -5, 0, " dB"), 200, false, ticks(100, -10, 0, 100, 0, " dB"), ""},
    // Uneven values 20, 30, 50, 100 dB: steps of 10 (25 pixels over the 80
    // dB); 30 at 1/3 of the bar, 40 halfway between 30 and 50 (1.5 / 3),
    // 50 at 2/3, 60 at 2.2 / 3 (13.3 pixels after 50: left out), 70 at
    // 2.4 / 3, 80 at 2.6 / 3 (left out), 90 at 2.8 / 3 (13.3 pixels before
    // the end: left out).
    {"uneven",
     {"20 dB", "30 dB", "50 dB", "100 dB"},
     200,
     false,
     {{0, "20 dB"},
      {1.0 / 3, "30 dB"},
      {1.5 / 3, "40 dB"},
      {2.0 / 3, "50 dB"},
      {2.4 / 3, "70 dB"},
      {1, "100 dB"}},
     ""},
    // Decimals: 0.5 to 2 kHz in 16 curves, steps of 0.1 (13.3 pixels) are
    // too close, of 0.2 26.7 pixels; 0.6 lies 13.3 pixels from the start,
    // 2.0 is the end.  The ends keep their own shortest text, the steps
    // their decimal.
    {"decimals",
     {"0.5 kHz", "0.6 kHz", "0.7 kHz", "0.8 kHz", "0.9 kHz", "1 kHz", "1.1 kHz", "1.2 kHz",
      "1.3 kHz", "1.4 kHz", "1.5 kHz", "1.6 kHz", "1.7 kHz", "1.8 kHz", "1.9 kHz", "2 kHz"},
     200,
     false,
     {{0, "0.5 kHz"},
      {0.3 / 1.5, "0.8 kHz"},
      {0.5 / 1.5, "1.0 kHz"},
      {0.7 / 1.5, "1.2 kHz"},
      {0.9 / 1.5, "1.4 kHz"},
      {1.1 / 1.5, "1.6 kHz"},
      {1.3 / 1.5, "1.8 kHz"},
      {1, "2 kHz"}},
     ""},
    // Below zero, -20 to 0 dB in steps of 1: steps of 2 (20 pixels), the
    // minus sign U+2212 (a hyphen in a name reads as one too).
    {"negative",
     [] {
       auto v = levels(-20, 1, 0, " dB");
       v[10] = "-10 dB";
       return v;
     }(),
     200, false, ticks(-20, 2, 0, -20, 0, " dB"), ""},
    // No step finer than the curves': for 20, 30 and 40 dB on 200 pixels
    // steps of 2 dB would be 20 pixels apart, but the curves lie 10 dB
    // apart, so steps of 10.
    {"no_finer_than_the_curves",
     {"20 dB", "30 dB", "40 dB"},
     200,
     false,
     {{0, "20 dB"}, {0.5, "30 dB"}, {1, "40 dB"}},
     ""},
    // A unit straight after the number stays so; "100%" is 28.8 pixels
    // wide, and 12: steps of 20 (40 pixels) are too close.
    {"joined_unit", levels(0, 10, 100, "%"), 200, true, {{0, "0%"}, {0.5, "50%"}, {1, "100%"}}, ""},
    // Names that are not numbers: the curves' places, steps of 1 at least.
    // Three curves: 1, 2 halfway, 3.
    {"order", {"quiet", "loud", "high"}, 200, false, {{0, "1"}, {0.5, "2"}, {1, "3"}}, "Curve"},
    // 21 curves: steps of 2 (20 pixels over the 20 places); 2 lies 10
    // pixels after 1 and 20 10 pixels before 21: left out.
    {"order_of_many",
     named(21, "s"),
     200,
     false,
     {{0, "1"},
      {0.15, "4"},
      {0.25, "6"},
      {0.35, "8"},
      {0.45, "10"},
      {0.55, "12"},
      {0.65, "14"},
      {0.75, "16"},
      {0.85, "18"},
      {1, "21"}},
     "Curve"},
    {"mixed_units",
     {"0 dB", "10 dB", "20 Hz"},
     200,
     false,
     {{0, "1"}, {0.5, "2"}, {1, "3"}},
     "Curve"},
    {"equal_values", {"60 dB", "60 dB"}, 200, false, {{0, "1"}, {1, "2"}}, "Curve"},
    {"neither_rising_nor_falling",
     {"0 dB", "20 dB", "10 dB"},
     200,
     false,
     {{0, "1"}, {0.5, "2"}, {1, "3"}},
     "Curve"},
    {"one_curve", {"60 dB"}, 200, false, {{0, "60 dB"}}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColourBar, testing::ValuesIn(bars),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- A list too long for its room.

struct rows_case {
  std::size_t n, room;
  std::vector<int> rows; // -1: the row that counts the rest
};

TEST(LegendList, FirstAndLastAlwaysShown) {
  const rows_case cases[] = {
      {3, 20, {0, 1, 2}},
      // 21 curves, 20 rows: 19 names, the first 10 and the last 9.
      {21, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {30, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
      {5, 4, {0, 1, -1, 4}},
      // Never fewer than three rows for three curves or more.
      {10, 1, {0, -1, 9}},
      {2, 1, {0, 1}},
  };
  for (const auto &c : cases) {
    const auto rows = sonabrik::list_rows(c.n, c.room);
    std::vector<int> got;
    for (const auto &r : rows) got.push_back(r ? static_cast<int>(*r) : -1);
    EXPECT_EQ(got, c.rows) << c.n << " curves, " << c.room << " rows";
  }
}

// ---- Labels at the curves' ends.

TEST(EndLabels, EveryKthWhenTheyDoNotFit) {
  EXPECT_EQ(sonabrik::labelled_ends(5, 5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // 71 curves, 30 labels: k = ceil(70 / 29) = 3: 0, 3, ..., 69, and 70.
  std::vector<std::size_t> every_third;
  for (std::size_t i = 0; i < 70; i += 3) every_third.push_back(i);
  every_third.push_back(70);
  EXPECT_EQ(sonabrik::labelled_ends(71, 30), every_third);
  EXPECT_EQ(sonabrik::labelled_ends(10, 1), (std::vector<std::size_t>{0, 9}));
}

struct spread_case {
  const char *what;
  std::vector<double> wanted;
  double top, bottom;
  std::vector<double> placed;
};

TEST(EndLabels, MovedApartAroundTheirCurves) {
  const double gap = 14;
  const spread_case cases[] = {
      {"apart", {10, 50, 100}, 0, 200, {10, 50, 100}},
      // Two 4 apart: centred on their middle, 95 and 109.
      {"pair", {100, 104}, 0, 200, {95, 109}},
      // Three at the bottom edge: as near as the edge allows.
      {"at_the_bottom", {200, 200, 200}, 0, 200, {172, 186, 200}},
      {"at_the_top", {0, 0}, 0, 200, {0, 14}},
      // 100 and 110 become 98 and 112; 150 and 155 become 145.5 and
      // 159.5, clear of 112.
      {"two_runs", {100, 110, 150, 155}, 0, 200, {98, 112, 145.5, 159.5}},
      // Four labels 14 apart need 42 pixels: on 30 they are spread evenly.
      {"no_room", {5, 5, 5, 5}, 0, 30, {0, 10, 20, 30}},
  };
  for (const auto &c : cases) {
    const auto placed = sonabrik::spread_labels(c.wanted, gap, c.top, c.bottom);
    ASSERT_EQ(placed.size(), c.placed.size()) << c.what;
    for (std::size_t k = 0; k < placed.size(); ++k)
      EXPECT_NEAR(placed[k], c.placed[k], 1e-9) << c.what << ", label " << k;
  }
}

} // namespace
