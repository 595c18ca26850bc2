// The library's SVG chart: the curve where the data says on a real
// renderer, the axis numbers chosen by the rules, the floor, golden files,
// escaped text, the same bytes in any locale, and the refusals.
#include "sonabrik/svg.hpp"
#include "sonabrik/text.hpp"
#include "tests/support/capture.hpp"
#include "tests/svg/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

using sonabrik::axis;

const std::string source = SONABRIK_SOURCE_DIR;
const std::string tone_table =
    source + "/tests/golden/cases/free-1000hz-60db-erb-plot/expected/files/excit.out";

sonabrik::pattern tone(double hz, double db) {
  const double f[] = {hz}, l[] = {db};
  return sonabrik::excitation_pattern(sonabrik::tones(f, l));
}

// The chart written to a file in dir, checked to parse as XML.
std::string written(const temp_dir &dir, const std::string &name, const std::string &svg) {
  const std::string path = dir.file(name);
  write_bytes(path, svg);
  EXPECT_EQ(picture::xml_errors(path), "") << name;
  return path;
}

// The numbers along an axis, as printed.
std::vector<std::string> numbers(const std::string &svg, const std::string &group) {
  return picture::group_contents(svg, group);
}

const std::string minus = "\xE2\x88\x92";

// ---- Reading the axes back as a reader does: from the numbers printed
// along them and their positions.

// The value at a position along an axis, between its outermost numbers
// (in proportion, or in proportion to the logarithm).
double value_at(const std::vector<picture::tick> &t, double position, bool log) {
  const auto &a = t.front(), &b = t.back();
  const double f = (position - a.position) / (b.position - a.position);
  return log ? a.value * std::pow(b.value / a.value, f) : a.value + f * (b.value - a.value);
}

// The values at the frame's four edges.
struct frame_values {
  double left, right, bottom, top;
};
frame_values read_frame(const std::string &svg, axis a) {
  const auto g = picture::read_geometry(svg, a);
  return {value_at(g.x_ticks, g.left, a == axis::log), value_at(g.x_ticks, g.right, a == axis::log),
          value_at(g.y_ticks, g.bottom, false), value_at(g.y_ticks, g.top, false)};
}

// What a chart's ranges hold: the horizontal extent of the points, the
// highest level and the lowest above the floor.
struct data_extent {
  double x_lo, x_hi, lowest, peak;
};
data_extent extent_of(const std::vector<sonabrik::chart_series> &series, axis a) {
  data_extent e{1e300, -1e300, 1e300, -1e300};
  for (const auto &s : series)
    for (const auto &p : s.points) {
      const double x = a == axis::erb ? p.erb_number : p.frequency_hz;
      e.x_lo = std::min(e.x_lo, x);
      e.x_hi = std::max(e.x_hi, x);
      e.peak = std::max(e.peak, p.level_db);
      if (p.level_db > sonabrik::floor_level_db) e.lowest = std::min(e.lowest, p.level_db);
    }
  return e;
}

// The ranges fit the data: every point inside, and each end of a linear
// axis less than the step between its numbers beyond the data (the lowest
// level above the floor); each end of the logarithmic axis less than a
// factor of two beyond it, as a value of one digit is.
void expect_fitted(const std::string &svg, axis a, const data_extent &d, const std::string &what) {
  const auto f = read_frame(svg, a);
  const auto g = picture::read_geometry(svg, a);
  const double x_step = g.x_ticks[1].value - g.x_ticks[0].value;
  const double y_step = g.y_ticks[1].value - g.y_ticks[0].value;
  const double tiny = 1e-6;
  EXPECT_LE(f.left, d.x_lo + tiny) << what;
  EXPECT_GE(f.right, d.x_hi - tiny) << what;
  if (a == axis::log) {
    EXPECT_LT(d.x_lo / f.left, 2) << what << ": the axis starts at " << f.left;
    EXPECT_LT(f.right / d.x_hi, 2) << what << ": the axis ends at " << f.right;
  } else {
    EXPECT_LT(d.x_lo - f.left, x_step) << what << ": the axis starts at " << f.left;
    EXPECT_LT(f.right - d.x_hi, x_step) << what << ": the axis ends at " << f.right;
  }
  EXPECT_LE(f.bottom, d.lowest + tiny) << what;
  EXPECT_LT(d.lowest - f.bottom, y_step) << what << ": the levels start at " << f.bottom;
  EXPECT_GT(f.top, d.peak) << what;
  EXPECT_LT(f.top - d.peak, y_step) << what << ": the levels end at " << f.top;
}

// ---- The 1000 Hz, 60 dB tone on a real renderer.

TEST(SvgChart, LibraryPatternIsTheProgramsTable) {
  // The charts below draw the library's pattern; it is the table of the
  // golden case, byte for byte.
  EXPECT_EQ(sonabrik::table_text(tone(1000, 60)), file_bytes(tone_table));
}

struct axis_case {
  const char *name;
  axis a;
};

class ToneChart : public testing::TestWithParam<axis_case> {};

TEST_P(ToneChart, CurveLiesWhereTheDataSays) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  const auto p = tone(1000, 60);
  const std::vector<sonabrik::pattern_point> points(p.begin(), p.end());
  sonabrik::chart_options o;
  o.x_axis = GetParam().a;
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("tone", p)};
  const std::string svg = sonabrik::svg_chart(series, o);
  temp_dir dir;
  const std::string path = written(dir, "tone.svg", svg);
  const double zoom = 2;
  const auto im = picture::render(path, zoom);
  const auto g = picture::read_geometry(svg, o.x_axis);

  // The floor of the pattern is the bottom of the chart.
  EXPECT_NEAR(g.y_of(-100), g.bottom, 0.01);
  for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, true))
    ADD_FAILURE() << wrong;

  // The highest curve pixels: at ERB number 15.6 (1000.9 Hz), nearer to it
  // than to the grid points on either side.
  auto x_at = [&](std::size_t k) {
    return g.x_of(o.x_axis == axis::erb ? p[k].erb_number : p[k].frequency_hz);
  };
  const std::size_t peak = 138; // ERB number 1.8 + 138 * 0.1 = 15.6
  ASSERT_NEAR(p[peak].erb_number, 15.6, 1e-9);
  const double half_step = std::max((x_at(peak + 1) - x_at(peak - 1)) / 4, 1.5 / zoom);
  EXPECT_NEAR(picture::highest_curve_x(im, g, zoom), x_at(peak), half_step);

  // The curve touches the floor below ERB number 8.8 (point 70), and only
  // there: every point from 8.8 on whose column is clear of the last floor
  // point stands above the bottom.
  const std::size_t first_above = 70;
  ASSERT_NEAR(p[first_above].erb_number, 8.8, 1e-9);
  ASSERT_EQ(p[first_above - 1].level_db, -100.0);
  ASSERT_GT(p[first_above].level_db, -100.0);
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (k < first_above) {
      EXPECT_TRUE(picture::touches_bottom(im, g, zoom, x_at(k))) << "ERB " << p[k].erb_number;
    } else if (x_at(k) - x_at(first_above - 1) > 3 / zoom) {
      EXPECT_FALSE(picture::touches_bottom(im, g, zoom, x_at(k))) << "ERB " << p[k].erb_number;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, ToneChart,
                         testing::Values(axis_case{"erb", axis::erb},
                                         axis_case{"lin", axis::linear},
                                         axis_case{"log", axis::log}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Ranges chosen from the data.

struct numbers_case {
  const char *name;
  axis a;
  std::vector<std::string> x, y;
  double x_lo, x_hi; // the frame's ends, read back from the numbers
};

class ToneNumbers : public testing::TestWithParam<numbers_case> {};

// The tone spans ERB numbers 1.8 to 38.9 (49.0 to 14920.8 Hz) and levels
// from the floor to 60.0, the lowest above the floor -97.9; the plot area
// is 700 by 416 pixels.  Level axis: steps of 10 would end at -100 and 65
// (the top at least 3% of the range above 60: 64.8, up to a multiple of 5)
// with 17 numbers, more than eleven; steps of 20 end at -100 and 70 (a
// multiple of 10), numbered -100 to 60.  ERB axis: steps of 2 end at 1
// and 39, numbered 2 to 38, 19; steps of 5 end at 0 and 40, 9 numbers.
// Linear frequency: steps of 1000 end at 0 and 15000, 16 numbers; steps of
// 2000 at 0 and 15000 (a multiple of 1000), numbered 0 to 14000, 93 pixels
// apart.  Logarithmic: from 40 (the value of one digit below 49.0) to 20000
// (the one above 14920.8), numbered at 1, 2 and 5 from 50 on.
TEST_P(ToneNumbers, RoundLimitsAndTicks) {
  sonabrik::chart_options o;
  o.x_axis = GetParam().a;
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", tone(1000, 60))};
  const std::string svg = sonabrik::svg_chart(series, o);
  EXPECT_EQ(numbers(svg, "x-numbers"), GetParam().x);
  EXPECT_EQ(numbers(svg, "y-numbers"), GetParam().y);
  // The frame's edges, read back from the numbers' positions: the ends the
  // rule gives, and ends that fit the data.
  const auto f = read_frame(svg, GetParam().a);
  EXPECT_NEAR(f.left, GetParam().x_lo, 0.01 * std::max(1.0, GetParam().x_lo));
  EXPECT_NEAR(f.right, GetParam().x_hi, 0.001 * GetParam().x_hi);
  EXPECT_NEAR(f.bottom, -100, 0.05);
  EXPECT_NEAR(f.top, 70, 0.05);
  expect_fitted(svg, GetParam().a, extent_of(series, GetParam().a), GetParam().name);
}

const std::vector<std::string> tone_levels{
    minus + "100", minus + "80", minus + "60", minus + "40", minus + "20", "0", "20", "40", "60"};

INSTANTIATE_TEST_SUITE_P(
    Axes, ToneNumbers,
    testing::Values(numbers_case{"erb",
                                 axis::erb,
                                 {"0", "5", "10", "15", "20", "25", "30", "35", "40"},
                                 tone_levels,
                                 0,
                                 40},
                    numbers_case{"lin",
                                 axis::linear,
                                 {"0", "2000", "4000", "6000", "8000", "10000", "12000", "14000"},
                                 tone_levels,
                                 0,
                                 15000},
                    numbers_case{
                        "log",
                        axis::log,
                        {"50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000"},
                        tone_levels,
                        40,
                        20000}),
    [](const auto &info) { return std::string(info.param.name); });

// A pattern that leaves the floor with a cliff: 100 points at the floor,
// then levels from -20 to 50.  The lowest level shown is -20, not the
// floor: data -20 to 50, top at least 52.1; steps of 5 end at 52.5 with 15
// numbers, steps of 10 end at 55, numbered -20 to 50.  The floor points
// lie on the bottom edge.
TEST(SvgChart, FloorDoesNotSqueezeTheCurve) {
  sonabrik::chart_series s{"cliff", {}};
  for (int k = 0; k < 200; ++k) {
    const double erb = 1.8 + 0.1 * k;
    s.points.push_back(
        {sonabrik::erb_frequency_hz(erb), erb, k < 100 ? -100 : -20 + 70.0 * (k - 100) / 99});
  }
  const std::string svg = sonabrik::svg_chart(std::span(&s, 1));
  EXPECT_EQ(numbers(svg, "y-numbers"), (std::vector<std::string>{minus + "20", minus + "10", "0",
                                                                 "10", "20", "30", "40", "50"}));
  const auto g = picture::read_geometry(svg, axis::erb);
  const auto drawn = picture::first_curve_points(svg);
  ASSERT_EQ(drawn.size(), s.points.size());
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const double y = drawn[k].second;
    if (k < 100)
      EXPECT_EQ(y, g.bottom) << "point " << k;
    else
      EXPECT_NEAR(y, g.y_of(s.points[k].level_db), 0.011) << "point " << k;
  }

  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const auto im = picture::render(written(dir, "cliff.svg", svg), 2);
  for (const auto &wrong : picture::misplaced_points(im, g, 2, s.points, true))
    ADD_FAILURE() << wrong;
}

// A pattern with nothing above the floor: the levels from the floor to 0 dB
// (steps of 10, ten intervals), the curve along the bottom.
TEST(SvgChart, NothingButTheFloor) {
  sonabrik::chart_series s{"silence", {}};
  for (int k = 0; k < 372; ++k) {
    const double erb = 1.8 + 0.1 * k;
    s.points.push_back({sonabrik::erb_frequency_hz(erb), erb, -100});
  }
  const std::string svg = sonabrik::svg_chart(std::span(&s, 1));
  EXPECT_EQ(numbers(svg, "y-numbers"),
            (std::vector<std::string>{minus + "100", minus + "90", minus + "80", minus + "70",
                                      minus + "60", minus + "50", minus + "40", minus + "30",
                                      minus + "20", minus + "10", "0"}));
  const auto g = picture::read_geometry(svg, axis::erb);
  const auto drawn = picture::first_curve_points(svg);
  ASSERT_EQ(drawn.size(), s.points.size());
  for (const auto &[x, y] : drawn) EXPECT_EQ(y, g.bottom) << "at x " << x;
}

// A given level maximum at or below the floor, without a minimum: the
// levels run from 10 dB below it (ticks every 1 dB, the range's ten
// intervals), not from the floor, which would leave no range at all.
TEST(SvgChart, LevelMaximumAtOrBelowTheFloor) {
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", tone(1000, 60))};
  for (const int top : {100, 150}) {
    sonabrik::chart_options o;
    o.y_max = -top;
    const std::string svg = sonabrik::svg_chart(series, o);
    std::vector<std::string> ticks;
    for (int v = top + 10; v >= top; --v) ticks.push_back(minus + std::to_string(v));
    EXPECT_EQ(numbers(svg, "y-numbers"), ticks) << "maximum -" << top;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << "maximum -" << top;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << "maximum -" << top;
  }
}

// Given ranges are kept as they are (steps of 10 over 0 to 100: 10
// intervals), and what lies outside is clipped, not moved to the edge.
TEST(SvgChart, GivenRangesClipTheCurve) {
  const auto p = tone(1000, 60);
  const std::vector<sonabrik::pattern_point> points(p.begin(), p.end());
  sonabrik::chart_options o;
  o.y_min = 0;
  o.y_max = 100;
  o.x_min = 5;
  o.x_max = 30;
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", p)};
  const std::string svg = sonabrik::svg_chart(series, o);
  EXPECT_EQ(numbers(svg, "y-numbers"), (std::vector<std::string>{"0", "10", "20", "30", "40", "50",
                                                                 "60", "70", "80", "90", "100"}));
  EXPECT_EQ(numbers(svg, "x-numbers"),
            (std::vector<std::string>{"5", "10", "15", "20", "25", "30"}));

  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const double zoom = 2;
  const auto im = picture::render(written(dir, "clipped.svg", svg), zoom);
  const auto g = picture::read_geometry(svg, axis::erb);
  for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, false))
    ADD_FAILURE() << wrong;
  // Well below 0 dB (a point and its neighbours below -10 dB: up to about
  // ERB number 12, and from about 22 on) nothing is drawn, the floor
  // included.
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const double x = g.x_of(points[k].erb_number);
    if (std::max({points[k - 1].level_db, points[k].level_db, points[k + 1].level_db}) < -10 &&
        x > g.left && x < g.right) {
      EXPECT_FALSE(picture::curve_in_column(im, g, zoom, static_cast<int>(x * zoom)))
          << "ERB " << points[k].erb_number << ", " << points[k].level_db << " dB";
    }
  }
}

// ---- Golden files, compared byte for byte.  SONABRIK_REGENERATE_SVG=1
// writes them afresh (look at them before committing: tests/svg/README.md).

struct golden_case {
  const char *name;
  std::vector<double> levels; // of 1000 Hz tones, one curve each
  axis a;
  std::string title;
};

class Golden : public testing::TestWithParam<golden_case> {};

TEST_P(Golden, SameBytes) {
  const auto &c = GetParam();
  std::vector<sonabrik::chart_series> series;
  for (const double db : c.levels) {
    std::ostringstream name;
    name << "1000 Hz, " << db << " dB";
    series.push_back(sonabrik::pattern_series(name.str(), tone(1000, db)));
  }
  sonabrik::chart_options o;
  o.x_axis = c.a;
  o.title = c.title;
  const std::string svg = sonabrik::svg_chart(series, o);
  const std::string golden = source + "/tests/svg/" + c.name + ".svg";
  if (std::getenv("SONABRIK_REGENERATE_SVG")) write_bytes(golden, svg);
  EXPECT_TRUE(svg == file_bytes(golden)) << golden << " differs from the chart written now";
  // The golden picture itself, read back: its ranges fit its data.
  expect_fitted(file_bytes(golden), c.a, extent_of(series, c.a), c.name);
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  EXPECT_EQ(picture::xml_errors(golden), "");
  picture::render(golden, 1);
}

INSTANTIATE_TEST_SUITE_P(Charts, Golden,
                         testing::Values(golden_case{"tone-erb", {60}, axis::erb, ""},
                                         golden_case{"tone-lin", {60}, axis::linear, ""},
                                         golden_case{"tone-log", {60}, axis::log, ""},
                                         golden_case{"levels-erb",
                                                     {40, 60, 80},
                                                     axis::erb,
                                                     "A 1000 Hz tone at three levels"}),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// ---- Text.

// Markup in the title and in the curve names stays text: an XML parser
// reads back the very characters, and the renderer draws the title exactly
// as it draws the same characters written as numeric references.
TEST(SvgChart, MarkupInTextStaysText) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  const std::string title = "<b>Tom & \"Jerry's\"</b> </text><text>x";
  const std::string name = "a<1> & 'b'";
  std::vector<sonabrik::chart_series> series{sonabrik::pattern_series(title, tone(1000, 60)),
                                             sonabrik::pattern_series(name, tone(1000, 40))};
  sonabrik::chart_options o;
  o.title = title;
  o.x_label = "x & <y>";
  // Wide enough for the legend to hold the title's 39 characters uncut.
  o.width = 1400;
  const std::string svg = sonabrik::svg_chart(series, o);
  temp_dir dir;
  const std::string path = written(dir, "markup.svg", svg);
  EXPECT_EQ(picture::element_text(path, "title"), title);
  EXPECT_EQ(picture::element_text(path, "x-title"), "x & <y>");
  EXPECT_EQ(picture::legend_names(path), (std::vector<std::string>{title, name}));

  // The title as character references, one per character.
  std::string references;
  for (const char ch : title) references += "&#" + std::to_string(int(ch)) + ";";
  const auto open = svg.find('>', svg.find(" id=\"title\"")) + 1;
  std::string reference_svg = svg;
  reference_svg.replace(open, svg.find("</text>", open) - open, references);
  ASSERT_NE(reference_svg, svg);
  const std::string reference_path = written(dir, "reference.svg", reference_svg);
  const auto im = picture::render(path, 1), ref = picture::render(reference_path, 1);
  ASSERT_EQ(im.width, ref.width);
  ASSERT_EQ(im.height, ref.height);
  bool same = true, inked = false;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const auto &a = im.at(x, y), &b = ref.at(x, y);
      same = same && a.r == b.r && a.g == b.g && a.b == b.b;
      if (y < 40 && a.r < 128) inked = true; // the title is drawn at all
    }
  EXPECT_TRUE(same) << "the title renders differently from its characters";
  EXPECT_TRUE(inked) << "no title in the picture";
}

// Bytes XML cannot carry become U+FFFD, so the document still parses.
TEST(SvgChart, UnwritableCharactersBecomeReplacements) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  sonabrik::chart_options o;
  o.title = "a\x01"
            "b\xff"
            "c\xc3\xa9"
            "d\xed\xa0\x80"
            "e\n";
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", tone(1000, 60))};
  temp_dir dir;
  const std::string path = written(dir, "bytes.svg", sonabrik::svg_chart(series, o));
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(picture::element_text(path, "title"), "a" + r + "b" + r +
                                                      "c\xc3\xa9"
                                                      "d" +
                                                      r + r + r + "e ");
}

// ---- Deterministic bytes.

struct comma_numbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(SvgChart, SameBytesInAnyLocale) {
  std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("a", tone(1000, 60)),
                                             sonabrik::pattern_series("b", tone(500, 70))};
  sonabrik::chart_options o;
  o.x_axis = axis::log;
  o.title = "locale";
  const std::string plain = sonabrik::svg_chart(series, o);
  EXPECT_EQ(sonabrik::svg_chart(series, o), plain);

  // Numbers with a decimal comma and grouped thousands, for the C++ streams
  // and, where such a locale is installed, for the C library.
  const std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new comma_numbers));
  const char *c_locale = nullptr;
  for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
    if ((c_locale = std::setlocale(LC_ALL, name))) break;
  const std::string localised = sonabrik::svg_chart(series, o);
  std::setlocale(LC_ALL, "C");
  std::locale::global(before);
  EXPECT_TRUE(localised == plain) << "the chart changed with the locale";
  if (!c_locale)
    std::cout << "no C locale with a decimal comma installed: checked the C++ locale only\n";
}

// ---- Refusals.

struct refusal {
  const char *name;
  std::vector<sonabrik::chart_series> series;
  sonabrik::chart_options options;
  const char *message; // a part of the message
};

class Refused : public testing::TestWithParam<refusal> {};

TEST_P(Refused, ThrowsWithAClearMessage) {
  const auto &c = GetParam();
  try {
    sonabrik::svg_chart(c.series, c.options);
    ADD_FAILURE() << "no error";
  } catch (const sonabrik::error &e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

sonabrik::chart_series two_points(double f1, double l1) {
  return {"p", {{f1, sonabrik::erb_number(f1), l1}, {1000, 15.6, 60}}};
}

sonabrik::chart_options with(axis a, std::optional<double> x_min = {},
                             std::optional<double> x_max = {}, std::optional<double> y_min = {},
                             std::optional<double> y_max = {}) {
  sonabrik::chart_options o;
  o.x_axis = a;
  o.x_min = x_min, o.x_max = x_max, o.y_min = y_min, o.y_max = y_max;
  return o;
}

sonabrik::chart_options sized(double width, double height) {
  sonabrik::chart_options o;
  o.width = width;
  o.height = height;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        refusal{"NoSeries", {}, {}, "no pattern to draw"},
        refusal{"NoPoints", {{"empty", {}}}, {}, "the pattern \"empty\" has no points"},
        refusal{
            "LevelNotANumber", {two_points(500, NAN)}, {}, "point 1: the level is not a finite"},
        refusal{
            "ErbNotANumber", {{"p", {{500, INFINITY, 1}}}}, {}, "the ERB number is not a finite"},
        refusal{"ZeroHzOnLog",
                {two_points(0, 10)},
                with(axis::log),
                "0 Hz cannot be drawn on a logarithmic"},
        refusal{"LogFromZero", {two_points(500, 10)}, with(axis::log, 0.0), "cannot start at 0 Hz"},
        refusal{"XRangeReversed",
                {two_points(500, 10)},
                with(axis::erb, 30.0, 10.0),
                "the horizontal minimum 30 is not below the maximum 10"},
        refusal{"YRangeEmpty",
                {two_points(500, 10)},
                with(axis::erb, {}, {}, 5.0, 5.0),
                "the level minimum 5 is not below the maximum 5"},
        refusal{"LevelTooLarge",
                {two_points(500, 1e300)},
                {},
                "point 1: the level 1e+300 is beyond the 1e9"},
        refusal{"RangeTooLarge",
                {two_points(500, 10)},
                with(axis::erb, {}, {}, -1e10),
                "the level limit -1e+10 is beyond the 1e9"},
        // Narrower spans would put the points at infinite coordinates.
        refusal{"YRangeTooNarrow",
                {two_points(500, 10)},
                with(axis::erb, {}, {}, 0.0, 1e-320),
                "the level range from 0 to 1e-320 is narrower than the 1e-9 a chart draws"},
        refusal{"XRangeTooNarrow",
                {two_points(500, 10)},
                with(axis::linear, 10.0, 10.000000000001),
                "the horizontal range from 10 to 10.000000000001 is narrower than the 1e-9"},
        // Nothing above the floor: the levels run up to 0 dB, just above the
        // given minimum.
        refusal{"YMinJustBelowZero",
                {{"p", {{500, 10.7, -100}, {1000, 15.6, -100}}}},
                with(axis::erb, {}, {}, -5e-324),
                "the level range from -5e-324 to 0 is narrower than the 1e-9"},
        refusal{"TooNarrow",
                {two_points(500, 10)},
                sized(319, 500),
                "the width 319 is not a whole number of pixels from 320 to 10000"},
        refusal{"NotWhole",
                {two_points(500, 10)},
                sized(800, 500.5),
                "the height 500.5 is not a whole number of pixels from 240 to 10000"},
        refusal{"TooTall",
                {two_points(500, 10)},
                sized(800, 10001),
                "the height 10001 is not a whole number"},
        refusal{"YRangeNotANumber",
                {two_points(500, 10)},
                with(axis::erb, {}, {}, {}, NAN),
                "the level limit nan is not a finite number"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Many curves, the legend and the size.

bool near_colour(const picture::rgb &p, const sonabrik::rgb_colour &c) {
  return picture::looks_like(p, {c.r, c.g, c.b});
}

// A level sweep of the 1000 Hz tone from 20 to 90 dB in 1 dB steps: 71
// curves, beyond the six of the qualitative set, so on the ramp.
std::vector<sonabrik::chart_series> sweep(const std::string &suffix = " dB") {
  std::vector<sonabrik::chart_series> series;
  for (int db = 20; db <= 90; ++db)
    series.push_back(sonabrik::pattern_series(std::to_string(db) + suffix, tone(1000, db)));
  return series;
}

// The chart keeps the default size; the lowest curve's peak is drawn in
// the ramp's dark end, the highest's in its light end and the middle one's
// (55 dB, curve 35 of 0 to 70) in the table's middle entry; the legend is a
// colour bar running from the dark end at its foot to the light end at its
// top, labelled with the levels the names give: up 200 pixels, labels 20
// apart, steps of 5 dB would be 14.3 pixels, of 10 dB 28.6.
TEST(SvgChart, SweepOfSeventyOneLevelsOnTheRamp) {
  const auto series = sweep();
  const std::string svg = sonabrik::svg_chart(series);
  EXPECT_EQ(picture::attribute(svg, "<svg ", "width"), "800");
  EXPECT_EQ(picture::attribute(svg, "<svg ", "height"), "500");
  const std::vector<std::string> labels{"20 dB", "30 dB", "40 dB", "50 dB",
                                        "60 dB", "70 dB", "80 dB", "90 dB"};
  EXPECT_EQ(picture::group_contents(svg, "legend"), labels);
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const std::string path = written(dir, "sweep.svg", svg);
  EXPECT_EQ(picture::legend_names(path), labels);
  const double zoom = 2;
  const auto im = picture::render(path, zoom);
  ASSERT_EQ(im.width, 1600);
  ASSERT_EQ(im.height, 1000);
  const auto g = picture::read_geometry(svg, axis::erb);
  const auto table = sonabrik::ramp_table();
  const sonabrik::rgb_colour dark = table.front(), middle = table[16], light = table.back();

  // At the peak (ERB number 15.6, point 138) each curve lies 1 dB, about
  // 2 pixels, above the one before; half a pixel below a curve's centre
  // only that curve is drawn.
  const int column = static_cast<int>(std::floor(g.x_of(15.6) * zoom));
  const auto at_peak = [&](double db) {
    const double y = g.y_of(tone(1000, db)[138].level_db) + 0.5;
    return im.at(column, static_cast<int>(std::floor(y * zoom)));
  };
  const auto lowest = at_peak(20), centre = at_peak(55), highest = at_peak(90);
  EXPECT_TRUE(near_colour(lowest, dark) && !near_colour(lowest, middle));
  EXPECT_TRUE(near_colour(centre, middle) && !near_colour(centre, dark) &&
              !near_colour(centre, light));
  EXPECT_TRUE(near_colour(highest, light) && !near_colour(highest, middle));
  EXPECT_NEAR(picture::highest_curve_x(im, g, zoom, {light.r, light.g, light.b}), g.x_of(15.6),
              (g.x_of(15.7) - g.x_of(15.5)) / 4);

  const std::string bar = "<rect id=\"colour-bar\"";
  const double x = std::stod(picture::attribute(svg, bar, "x")),
               y = std::stod(picture::attribute(svg, bar, "y")),
               h = std::stod(picture::attribute(svg, bar, "height")),
               w = std::stod(picture::attribute(svg, bar, "width"));
  EXPECT_GT(x, g.right);
  const int bar_x = static_cast<int>((x + w / 2) * zoom);
  EXPECT_TRUE(near_colour(im.at(bar_x, static_cast<int>((y + h - 2) * zoom)), dark));
  EXPECT_TRUE(near_colour(im.at(bar_x, static_cast<int>((y + h / 2) * zoom)), middle));
  EXPECT_TRUE(near_colour(im.at(bar_x, static_cast<int>((y + 2) * zoom)), light));
}

// The size does not follow the names either: names of 80 characters are
// cut, in a legend of either kind, and the picture stays 800 by 500.
// Beside the chart the names have 0.3 * 800 - 72 = 168 pixels, at 0.6 *
// 12 = 7.2 a character: 23 characters fit (165.6), so a longer name keeps
// 22 and ends in U+2026.
TEST(SvgChart, LongNamesAreCutAndTheSizeStays) {
  const std::string tail(74, 'x');
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const std::size_t count : {3, 71}) {
    auto series = sweep(" dB " + tail);
    series.resize(count);
    const std::string svg = sonabrik::svg_chart(series);
    EXPECT_EQ(picture::attribute(svg, "<svg ", "width"), "800") << count;
    EXPECT_EQ(picture::attribute(svg, "<svg ", "height"), "500") << count;
    // On the ramp the names are levels with a long unit: eight labels, 20
    // to 90, every one cut.
    const auto names = picture::group_contents(svg, "legend");
    ASSERT_EQ(names.size(), count == 3 ? 3u : 8u);
    EXPECT_EQ(names.front(), "20 dB " + std::string(16, 'x') + ellipsis) << count;
    EXPECT_EQ(names.back(), (count == 3 ? "22 dB " : "90 dB ") + std::string(16, 'x') + ellipsis)
        << count;
  }
  std::vector<sonabrik::chart_series> fits{
      sonabrik::pattern_series(std::string(23, 'a'), tone(1000, 60)),
      sonabrik::pattern_series(std::string(24, 'b'), tone(1000, 40))};
  EXPECT_EQ(picture::group_contents(sonabrik::svg_chart(fits), "legend"),
            (std::vector<std::string>{std::string(23, 'a'), std::string(22, 'b') + ellipsis}));
  // Blanks where the name is cut are dropped before the mark.
  fits[1].name = std::string(19, 'b') + "    cc";
  EXPECT_EQ(picture::group_contents(sonabrik::svg_chart(fits), "legend")[1],
            std::string(19, 'b') + ellipsis);
}

// Ten thousand curves: still 800 by 500, a colour bar of the curves'
// order (their names "s1" ... are not numbers) under the caption "Curve",
// and every curve drawn (its time and file size are measured by
// bench/chart-many.sh, not here).  The bar is 200 pixels up: steps of 1000
// places are 20.0 pixels, and 1000 lies 19.98 pixels above 1 (left out);
// 9000 lies 20.02 below 10000.
TEST(SvgChart, TenThousandCurvesKeepTheDefaultSize) {
  const auto p = tone(1000, 60);
  std::vector<sonabrik::chart_series> series;
  for (int k = 1; k <= 10000; ++k) {
    std::string name = "s";
    name += std::to_string(k); // not "s" + ...: g++ 12 warns of a false overlap
    series.push_back(sonabrik::pattern_series(name, p));
    for (auto &q : series.back().points) q.level_db -= 0.01 * k;
  }
  const std::string svg = sonabrik::svg_chart(series);
  EXPECT_EQ(picture::attribute(svg, "<svg ", "width"), "800");
  EXPECT_EQ(picture::attribute(svg, "<svg ", "height"), "500");
  EXPECT_EQ(picture::group_contents(svg, "legend"),
            (std::vector<std::string>{"1", "2000", "3000", "4000", "5000", "6000", "7000", "8000",
                                      "9000", "10000", "Curve"}));
  std::size_t curves = 0;
  for (auto at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
    ++curves;
  EXPECT_EQ(curves, 10000u);
  // The first and the last in the ramp's two ends.
  const auto table = sonabrik::ramp_table();
  EXPECT_NE(svg.find("<polyline stroke=\"#210a5b\""), std::string::npos);
  EXPECT_EQ(svg.rfind("<polyline stroke=\"#dec358\""), svg.rfind("<polyline"));
  EXPECT_EQ(table.front(), (sonabrik::rgb_colour{0x21, 0x0a, 0x5b}));
  EXPECT_EQ(table.back(), (sonabrik::rgb_colour{0xde, 0xc3, 0x58}));
}

struct legend_case {
  const char *name;
  std::size_t curves;
  sonabrik::legend_place place;
  sonabrik::colour_scheme colours;
  // What the legend holds: nothing, a list (with its texts), a bar, or
  // the names at the curves' ends.
  enum { none, list, bar, ends } kind;
  enum { beside, under } where;
  std::size_t texts;
};

class Legend : public testing::TestWithParam<legend_case> {};

// Where the legend goes, and what it is, by the number of curves and the
// options; the picture is 800 by 500 in every case.  Beside the chart with
// the set: 20 pixels a row over the frame's 416 (500 - 60 - 24) holds 20
// rows, so of 30 curves 19 are named, the first 10 and the last 9, and the
// row between them says "… 11 more".  A colour bar holds the levels the
// names give: up 200 pixels (seven names 20 to 26 dB: steps of 1, 33
// pixels); across 200 pixels, 48 between labels ("90 dB" is 36 wide):
// steps of 20 dB over the 70 are 57 pixels, 80 dB lies 29 pixels before
// the end (left out), so 20, 40, 60 and 90.  At the ends: 416 / 14 + 1 =
// 30 names fit, so of 71 curves every third and the last, 25.
TEST_P(Legend, PlaceAndKind) {
  const auto &c = GetParam();
  auto series = sweep();
  series.resize(c.curves);
  sonabrik::chart_options o;
  o.legend = c.place;
  o.colours = c.colours;
  const std::string svg = sonabrik::svg_chart(series, o);
  EXPECT_EQ(picture::attribute(svg, "<svg ", "width"), "800");
  EXPECT_EQ(picture::attribute(svg, "<svg ", "height"), "500");
  const auto g = picture::read_geometry(svg, axis::erb);
  if (c.kind == legend_case::none) {
    EXPECT_EQ(svg.find("id=\"legend\""), std::string::npos);
    EXPECT_EQ(g.right, 776);  // 800 - 24
    EXPECT_EQ(g.bottom, 440); // 500 - 60
    return;
  }
  const auto texts = picture::group_texts(svg, "legend");
  ASSERT_EQ(texts.size(), c.texts);
  EXPECT_EQ(svg.find("id=\"colour-bar\"") != std::string::npos, c.kind == legend_case::bar);
  for (const auto &t : texts) {
    if (c.where == legend_case::beside)
      EXPECT_GT(t.x, g.right) << t.content;
    else
      EXPECT_GT(t.y, g.bottom + 46) << t.content; // below the axis title
  }
  if (c.kind == legend_case::list && c.curves > 20) {
    EXPECT_EQ(texts.front().content, "20 dB");
    EXPECT_EQ(texts[9].content, "29 dB");
    EXPECT_EQ(texts[10].content, "\xE2\x80\xA6 11 more");
    EXPECT_EQ(texts[11].content, "41 dB");
    EXPECT_EQ(texts.back().content, "49 dB");
  }
  if (c.kind == legend_case::ends) {
    EXPECT_EQ(texts.front().content, "20 dB");
    EXPECT_EQ(texts.back().content, std::to_string(19 + c.curves) + " dB");
  }
}

using lp = sonabrik::legend_place;
using cs = sonabrik::colour_scheme;
INSTANTIATE_TEST_SUITE_P(Cases, Legend,
                         testing::Values(legend_case{"OneCurve", 1, lp::automatic, cs::automatic,
                                                     legend_case::none, legend_case::beside, 0},
                                         legend_case{"SixCurves", 6, lp::automatic, cs::automatic,
                                                     legend_case::list, legend_case::beside, 6},
                                         legend_case{"SevenCurves", 7, lp::automatic, cs::automatic,
                                                     legend_case::bar, legend_case::beside, 7},
                                         legend_case{"SixOnTheRamp", 6, lp::automatic, cs::ramp,
                                                     legend_case::bar, legend_case::beside, 6},
                                         legend_case{"ThirtyInTheSet", 30, lp::right, cs::set,
                                                     legend_case::list, legend_case::beside, 20},
                                         legend_case{"ThreeBelow", 3, lp::below, cs::automatic,
                                                     legend_case::list, legend_case::under, 3},
                                         legend_case{"SweepBelow", 71, lp::below, cs::automatic,
                                                     legend_case::bar, legend_case::under, 4},
                                         legend_case{"ThreeAtTheEnds", 3, lp::ends, cs::automatic,
                                                     legend_case::ends, legend_case::beside, 3},
                                         legend_case{"SweepAtTheEnds", 71, lp::ends, cs::automatic,
                                                     legend_case::ends, legend_case::beside, 25},
                                         legend_case{"OneCurveRight", 1, lp::right, cs::automatic,
                                                     legend_case::list, legend_case::beside, 1},
                                         legend_case{"SweepNone", 71, lp::none, cs::automatic,
                                                     legend_case::none, legend_case::beside, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A level sweep drawn for a paper: a 1000 Hz tone from 0 to 100 dB in
// steps of 5, 21 curves named "0 dB" ... "100 dB".

std::vector<sonabrik::chart_series> paper_sweep() {
  std::vector<sonabrik::chart_series> series;
  for (int db = 0; db <= 100; db += 5)
    series.push_back(sonabrik::pattern_series(std::to_string(db) + " dB", tone(1000, db)));
  return series;
}

// A colour as "#rrggbb", read.
picture::rgb colour_of(const std::string &hex) {
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16));
  };
  return {byte(1), byte(3), byte(5)};
}

// The level axis: the sweep's levels run from -99.98 (the lowest above the
// floor) to 100.00; steps of 10 would end at -100 and 110 (100 + 0.03 * 200
// = 106, up to a multiple of 5) with 22 numbers; steps of 20 end at -100
// and 110 (a multiple of 10), numbered -100 to 100.  The ERB axis runs from
// 0 to 40, the logarithmic one from 40 Hz (below 49.0) to 20000.
TEST(PaperSweep, RangesFitTheData) {
  const auto series = paper_sweep();
  for (const axis a : {axis::erb, axis::log}) {
    sonabrik::chart_options o;
    o.x_axis = a;
    const std::string svg = sonabrik::svg_chart(series, o);
    EXPECT_EQ(numbers(svg, "y-numbers"),
              (std::vector<std::string>{minus + "100", minus + "80", minus + "60", minus + "40",
                                        minus + "20", "0", "20", "40", "60", "80", "100"}));
    const auto f = read_frame(svg, a);
    EXPECT_NEAR(f.bottom, -100, 0.05);
    EXPECT_NEAR(f.top, 110, 0.05);
    EXPECT_NEAR(f.left, a == axis::log ? 40 : 0, 0.05);
    EXPECT_NEAR(f.right, a == axis::log ? 20000 : 40, a == axis::log ? 10 : 0.05);
    expect_fitted(svg, a, extent_of(series, a), std::string(sonabrik::axis_name(a)));
  }
}

// The colour bar is ticked with the levels: the curves lie 5 dB apart, and
// up 200 pixels steps of 5 dB are 10 pixels, of 10 dB 20: 0, 10, ... 100
// dB, each at its level's height (0 at the bar's foot, 100 at its top).
// On the picture the bar beside each label has the colour of the curve of
// that name.
TEST(PaperSweep, ColourBarTickedWithTheLevels) {
  const auto series = paper_sweep();
  const std::string svg = sonabrik::svg_chart(series);
  std::vector<std::string> expected;
  for (int db = 0; db <= 100; db += 10) expected.push_back(std::to_string(db) + " dB");
  const auto labels = picture::group_texts(svg, "legend");
  ASSERT_EQ(labels.size(), expected.size());
  const std::string bar = "<rect id=\"colour-bar\"";
  const double x = std::stod(picture::attribute(svg, bar, "x")),
               y = std::stod(picture::attribute(svg, bar, "y")),
               w = std::stod(picture::attribute(svg, bar, "width")),
               h = std::stod(picture::attribute(svg, bar, "height"));
  // A tick beside the bar at each label.
  const std::string ticks = picture::attribute(svg, "<path id=\"colour-bar-ticks\"", "d");
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const double db = 10.0 * static_cast<double>(k);
    EXPECT_EQ(labels[k].content, expected[k]);
    const double height = y + h * (1 - db / 100);
    EXPECT_NEAR(labels[k].y - 4, height, 0.01) << labels[k].content;
    EXPECT_GT(labels[k].x, x + w) << labels[k].content;
    EXPECT_NE(ticks.find("M" + sonabrik::fixed_text(x + w, 2) + "," +
                         sonabrik::fixed_text(height, 2) + "h4"),
              std::string::npos)
        << "no tick at " << labels[k].content;
  }

  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const std::string path = written(dir, "sweep.svg", svg);
  EXPECT_EQ(picture::legend_names(path), expected);
  const double zoom = 2;
  const auto im = picture::render(path, zoom);
  const auto curves = picture::group_polylines(svg, "curves");
  ASSERT_EQ(curves.size(), series.size());
  for (const auto &label : labels) {
    // The curve of this name, and the bar at the label's height.
    std::size_t i = 0;
    while (i < series.size() && series[i].name != label.content) ++i;
    ASSERT_LT(i, series.size()) << label.content;
    // Half a pixel inside the bar's ends, whose stroke is black.
    const double at = std::clamp(label.y - 4, y + 1.5, y + h - 1.5);
    const auto &pixel =
        im.at(static_cast<int>((x + w / 2) * zoom), static_cast<int>(std::floor(at * zoom)));
    const auto curve = colour_of(curves[i].stroke);
    EXPECT_TRUE(std::abs(pixel.r - curve.r) + std::abs(pixel.g - curve.g) +
                    std::abs(pixel.b - curve.b) <=
                24)
        << label.content << ": the bar is " << int(pixel.r) << "," << int(pixel.g) << ","
        << int(pixel.b) << ", the curve " << curves[i].stroke;
  }
}

// With the set the legend's 20 rows name the first 10 curves and the last
// 9; the row between them counts the 2 left out (50 and 55 dB).  Each row's
// line is drawn as its curve is.
TEST(PaperSweep, SetLegendKeepsTheFirstAndTheLastCurves) {
  const auto series = paper_sweep();
  sonabrik::chart_options o;
  o.colours = sonabrik::colour_scheme::set;
  const std::string svg = sonabrik::svg_chart(series, o);
  std::vector<std::string> expected;
  for (int db = 0; db <= 45; db += 5) expected.push_back(std::to_string(db) + " dB");
  expected.push_back("\xE2\x80\xA6 2 more");
  for (int db = 60; db <= 100; db += 5) expected.push_back(std::to_string(db) + " dB");
  EXPECT_EQ(picture::group_contents(svg, "legend"), expected);

  // The legend's lines, in order, and the curves' styles.
  const auto from = svg.find("<g id=\"legend\"");
  const auto to = svg.find("</g>", from);
  std::vector<std::pair<std::string, std::string>> rows;
  for (auto at = svg.find("<line", from); at < to; at = svg.find("<line", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    rows.push_back({picture::attribute(element, "<line", "stroke"),
                    element.find("stroke-dasharray") == std::string::npos
                        ? ""
                        : picture::attribute(element, "<line", "stroke-dasharray")});
  }
  const auto curves = picture::group_polylines(svg, "curves");
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < 10; ++i) named.push_back(i);
  for (std::size_t i = 12; i < 21; ++i) named.push_back(i);
  ASSERT_EQ(rows.size(), named.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].first, curves[named[r]].stroke) << series[named[r]].name;
    EXPECT_EQ(rows[r].second, curves[named[r]].dashes) << series[named[r]].name;
  }
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  EXPECT_EQ(picture::legend_names(written(dir, "set.svg", svg)), expected);
}

// At the curves' ends: each name right of the frame, on a short line of its
// curve's colour from the height where the curve ends (its last point,
// ERB number 38.9, inside the axis's 40); the names at least 14 pixels
// apart, top to bottom in the order of the curves' ends (those that end at
// the floor, 0 to 40 dB, the louder above).  The 100 dB curve ends 13 dB
// (26 pixels) above the next, so its name stands where it ends.
TEST(PaperSweep, NamesAtTheCurvesEnds) {
  const auto series = paper_sweep();
  sonabrik::chart_options o;
  o.legend = sonabrik::legend_place::ends;
  const std::string svg = sonabrik::svg_chart(series, o);
  const auto names = picture::group_texts(svg, "legend");
  const auto lines = picture::group_polylines(svg, "legend");
  const auto curves = picture::group_polylines(svg, "curves");
  ASSERT_EQ(names.size(), series.size());
  ASSERT_EQ(lines.size(), series.size());
  const auto g = picture::read_geometry(svg, axis::erb);
  struct placed {
    double end, name;
    std::size_t index;
  };
  std::vector<placed> order;
  for (std::size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(names[i].content, series[i].name);
    EXPECT_GT(names[i].x, g.right);
    EXPECT_GE(names[i].y - 4, g.top - 0.01);
    EXPECT_LE(names[i].y - 4, g.bottom + 0.01);
    EXPECT_EQ(lines[i].stroke, curves[i].stroke) << series[i].name;
    ASSERT_EQ(lines[i].points.size(), 3u);
    const double end = curves[i].points.back().second;
    EXPECT_NEAR(lines[i].points.front().second, end, 0.01) << series[i].name;
    EXPECT_GT(lines[i].points.front().first, g.right) << series[i].name;
    // Level for its last piece, at the name's middle.
    EXPECT_NEAR(lines[i].points[1].second, names[i].y - 4, 0.01) << series[i].name;
    EXPECT_NEAR(lines[i].points[2].second, names[i].y - 4, 0.01) << series[i].name;
    EXPECT_LT(lines[i].points[2].first, names[i].x) << series[i].name;
    order.push_back({end, names[i].y - 4, i});
  }
  EXPECT_NEAR(names.back().y - 4, curves.back().points.back().second, 0.01);
  // Sorted by where the curves end (the louder first among equals), the
  // names go down the same way, 14 pixels apart at least.
  std::sort(order.begin(), order.end(), [](const placed &a, const placed &b) {
    return a.end != b.end ? a.end < b.end : a.index > b.index;
  });
  for (std::size_t k = 1; k < order.size(); ++k)
    EXPECT_GE(order[k].name - order[k - 1].name, 14 - 0.01)
        << series[order[k - 1].index].name << " and " << series[order[k].index].name;

  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const std::string path = written(dir, "ends.svg", svg);
  EXPECT_EQ(picture::legend_names(path).front(), "0 dB");
  // The short lines are drawn in their curves' colours: on their level
  // piece by the name (the names lie 14 pixels apart), within a pixel up
  // or down.
  const double zoom = 2;
  const auto im = picture::render(path, zoom);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto &p = lines[i].points.back();
    const int column = static_cast<int>((p.first - 3) * zoom);
    bool drawn = false;
    for (int row = static_cast<int>((p.second - 1) * zoom);
         row <= static_cast<int>((p.second + 1) * zoom); ++row)
      drawn = drawn || picture::looks_like(im.at(column, row), colour_of(lines[i].stroke));
    EXPECT_TRUE(drawn) << series[i].name;
  }
}

TEST(SvgChart, GivenSize) {
  sonabrik::chart_options o;
  o.width = 1280;
  o.height = 720;
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", tone(1000, 60))};
  const std::string svg = sonabrik::svg_chart(series, o);
  EXPECT_EQ(picture::attribute(svg, "<svg ", "width"), "1280");
  EXPECT_EQ(picture::attribute(svg, "<svg ", "height"), "720");
  EXPECT_EQ(picture::attribute(svg, "<svg ", "viewBox"), "0 0 1280 720");
  const auto g = picture::read_geometry(svg, axis::erb);
  EXPECT_EQ(g.right, 1256);
  EXPECT_EQ(g.bottom, 660);
}

TEST(SvgChart, AxisNames) {
  for (const axis a : {axis::erb, axis::linear, axis::log})
    EXPECT_EQ(sonabrik::parse_axis(sonabrik::axis_name(a)), a);
  EXPECT_THROW(sonabrik::parse_axis("linear"), sonabrik::error);
}

} // namespace
