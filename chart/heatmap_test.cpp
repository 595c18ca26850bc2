// The heat map read back as a reader sees it: the cells parsed out of the
// document (and the document rendered), placed by the numbers printed on
// its axes; the colour bar's ticks; the axes' round ends; the same bytes
// for the same input; the refusals.
#include "sonabrik/image.hpp"
#include "sonabrik/picture.hpp"
#include "sonabrik/svg.hpp"
#include "tests/support/capture.hpp"
#include "tests/svg/picture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using sonabrik::axis;
using sonabrik::rgb_colour;

// ---- Reading the document.

struct cell {
  int x, y, w, h; // pixels
  rgb_colour colour;
};

rgb_colour colour_of(const std::string &hex) {
  unsigned r = 0, g = 0, b = 0;
  EXPECT_EQ(std::sscanf(hex.c_str(), "#%2x%2x%2x", &r, &g, &b), 3) << hex;
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Every rectangle of the cells' paths ("Mx yhWvHh-Wz" each).
std::vector<cell> cells_of(const std::string &svg) {
  std::vector<cell> cells;
  const auto from = svg.find("<g id=\"cells\"");
  const auto to = svg.find("</g>", from);
  for (auto at = svg.find("<path ", from); at < to; at = svg.find("<path ", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    const rgb_colour c = colour_of(picture::attribute(element, "<path", "fill"));
    const std::string d = picture::attribute(element, "<path", "d");
    std::size_t i = 0;
    while (i < d.size()) {
      cell r{0, 0, 0, 0, c};
      int back = 0, n = 0;
      EXPECT_EQ(
          std::sscanf(d.c_str() + i, "M%d %dh%dv%dh-%dz%n", &r.x, &r.y, &r.w, &r.h, &back, &n), 5)
          << d.substr(i, 40);
      EXPECT_EQ(back, r.w);
      if (n == 0) break;
      cells.push_back(r);
      i += static_cast<std::size_t>(n);
    }
  }
  return cells;
}

// The colour of the pixel whose middle is (x, y), or none when no cell
// covers it.
std::optional<rgb_colour> colour_at(const std::vector<cell> &cells, double x, double y) {
  std::optional<rgb_colour> found;
  for (const auto &c : cells)
    if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) {
      EXPECT_FALSE(found) << "two cells at " << x << ", " << y;
      found = c.colour;
    }
  return found;
}

struct frame_box {
  double left, top, right, bottom;
};
frame_box frame_of(const std::string &svg) {
  const auto a = [&](const char *name) {
    return std::stod(picture::attribute(svg, "<rect id=\"frame\"", name));
  };
  return {a("x"), a("y"), a("x") + a("width"), a("y") + a("height")};
}

// The numbers printed along an axis: value and position (x for the time,
// the middle of the text for the others).
struct mark {
  double value, position;
};
double number(std::string s) {
  if (s.rfind("\xE2\x88\x92", 0) == 0) s.replace(0, 3, "-");
  return std::stod(s);
}
std::vector<mark> marks(const std::string &svg, const std::string &group, bool across) {
  std::vector<mark> out;
  for (const auto &t : picture::group_texts(svg, group))
    out.push_back({number(t.content), across ? t.x : t.y - 4});
  return out;
}
// Where a value lies between the outermost numbers (in the logarithm on a
// logarithmic axis).
double place(const std::vector<mark> &m, double v, bool log = false) {
  const auto f = [&](double u) { return log ? std::log10(u) : u; };
  const mark &a = m.front(), &b = m.back();
  return a.position + (f(v) - f(a.value)) * (b.position - a.position) / (f(b.value) - f(a.value));
}

// The text of the element with this id, as written.
std::string element_text_of(const std::string &svg, const std::string &id) {
  const auto at = svg.find(" id=\"" + id + "\"");
  if (at == std::string::npos) return "(no element " + id + ")";
  const auto open_end = svg.find('>', at);
  return svg.substr(open_end + 1, svg.find('<', open_end) - open_end - 1);
}

// ---- The data.

const rgb_colour dark = sonabrik::ramp_table().front(), light = sonabrik::ramp_table().back();

// Frames every `hop` seconds from `first`, on the 372 points of a pattern
// (ERB numbers 1.8 to 38.9), every level `level`.
sonabrik::heatmap_data grid(std::size_t frames, double first, double hop, double level) {
  sonabrik::heatmap_data d;
  for (std::size_t f = 0; f < frames; ++f) d.time_s.push_back(first + hop * static_cast<double>(f));
  for (std::size_t k = 0; k < 372; ++k) {
    d.erb_number.push_back((18.0 + static_cast<double>(k)) / 10);
    d.frequency_hz.push_back(sonabrik::erb_frequency_hz(d.erb_number.back()));
  }
  d.level_db.assign(frames * 372, level);
  return d;
}
// Point 182 is ERB number 20.
constexpr std::size_t erb_20 = 182;

// 99 frames 0.01 s apart from 0.01 s, at 0 dB; the frame at 0.5 s holds
// 60 dB at ERB number 20; the first ten frames are silent (the floor).
sonabrik::heatmap_data hot_cell() {
  auto d = grid(99, 0.01, 0.01, 0);
  for (std::size_t i = 0; i < 10 * 372; ++i) d.level_db[i] = sonabrik::floor_level_db;
  d.level_db[49 * 372 + erb_20] = 60;
  return d;
}

bool same(const rgb_colour &a, const rgb_colour &b) {
  return a == b;
}

// ---- The picture.

// The one light cell lies at 0.5 s and ERB number 20, within a pixel of
// the frame's reach (0.495 to 0.505 s) and the point's (19.95 to 20.05);
// every other pixel of the data is dark: the levels at the bottom of the
// range (0 dB) and the floor alike.
TEST(Heatmap, HotCellLightWhereTheDataSays) {
  const std::string svg = sonabrik::svg_heatmap(hot_cell());
  const auto cells = cells_of(svg);
  const auto box = frame_of(svg);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false);
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  int others = 0;
  for (double py = box.top + 0.5; py < box.bottom; ++py)
    for (double px = box.left + 0.5; px < box.right; ++px) {
      const auto c = colour_at(cells, px, py);
      if (!c) continue;
      if (same(*c, light)) {
        x0 = std::min(x0, px), x1 = std::max(x1, px);
        y0 = std::min(y0, py), y1 = std::max(y1, py);
      } else if (!same(*c, dark)) {
        ++others;
      }
    }
  EXPECT_EQ(others, 0) << "pixels neither dark nor light";
  ASSERT_LT(x0, x1 + 1) << "no light pixel";
  EXPECT_NEAR(x0, place(x, 0.495), 1);
  EXPECT_NEAR(x1, place(x, 0.505), 1);
  EXPECT_NEAR(y1, place(y, 19.95), 1); // up is towards smaller y
  EXPECT_NEAR(y0, place(y, 20.05), 1);
  // The data's reach is covered, beyond it nothing: the first frame from
  // 0.005 s, the last to 0.995 s; the grid from 1.75 to 38.95.
  const double mid_y = place(y, 20);
  EXPECT_FALSE(colour_at(cells, place(x, 0.005) - 1, mid_y));
  EXPECT_TRUE(colour_at(cells, place(x, 0.005) + 1, mid_y));
  EXPECT_TRUE(colour_at(cells, place(x, 0.995) - 1, mid_y));
  EXPECT_FALSE(colour_at(cells, place(x, 0.995) + 1, mid_y));
  const double mid_x = place(x, 0.3);
  EXPECT_FALSE(colour_at(cells, mid_x, place(y, 1.75) + 1));
  EXPECT_TRUE(colour_at(cells, mid_x, place(y, 1.75) - 1));
  EXPECT_TRUE(colour_at(cells, mid_x, place(y, 38.95) + 1));
  EXPECT_FALSE(colour_at(cells, mid_x, place(y, 38.95) - 1));
}

// The axes end on round ticks, within one step of the data's reach, their
// numbers at 1, 2 or 5 times a power of ten: time 0.005 to 0.995 s gives 0
// to 1 in steps of 0.1; ERB numbers 1.75 to 38.95 give 0 to 40 in steps of
// 5 (steps of 2 would take 20 intervals); the levels 0 to 60 dB, 0 to 60 in
// steps of 10 (steps of 5 take 12).  The colour bar's numbers lie where
// its slices say: the slice of 60 dB at the top is the light end.
TEST(Heatmap, AxesAndColourBarOnRoundTicks) {
  const std::string svg = sonabrik::svg_heatmap(hot_cell());
  EXPECT_EQ(picture::group_contents(svg, "x-numbers"),
            (std::vector<std::string>{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8",
                                      "0.9", "1.0"}));
  EXPECT_EQ(picture::group_contents(svg, "y-numbers"),
            (std::vector<std::string>{"0", "5", "10", "15", "20", "25", "30", "35", "40"}));
  EXPECT_EQ(picture::group_contents(svg, "level-numbers"),
            (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60"}));
  const auto box = frame_of(svg);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false),
             bar = marks(svg, "level-numbers", false);
  // The ends of the axes are the frame's edges.
  EXPECT_NEAR(x.front().position, box.left, 0.01);
  EXPECT_NEAR(x.back().position, box.right, 0.01);
  EXPECT_NEAR(y.front().position, box.bottom, 0.01);
  EXPECT_NEAR(y.back().position, box.top, 0.01);
  EXPECT_NEAR(bar.front().position, box.bottom, 0.01);
  EXPECT_NEAR(bar.back().position, box.top, 0.01);
  // The bar's slices, bottom to top, run from the dark end to the light end.
  std::vector<std::pair<double, rgb_colour>> slices; // top edge, colour
  const auto from = svg.find("<g id=\"colour-bar\"");
  for (auto at = svg.find("<rect ", from); at < svg.find("</g>", from);
       at = svg.find("<rect ", at + 1))
    slices.emplace_back(std::stod(picture::attribute(svg.substr(at), "<rect", "y")),
                        colour_of(picture::attribute(svg.substr(at), "<rect", "fill")));
  ASSERT_EQ(slices.size(), sonabrik::heatmap_colours);
  EXPECT_EQ(slices.front().second, dark);
  EXPECT_EQ(slices.back().second, light);
  EXPECT_NEAR(slices.back().first, box.top, 0.01);
  EXPECT_EQ(element_text_of(svg, "level-title"), "Excitation level (dB)");
  EXPECT_EQ(element_text_of(svg, "x-title"), "Time (s)");
  EXPECT_EQ(element_text_of(svg, "y-title"), "ERB number");
}

// 6000 frames (60 s at 100 a second, centred from 21.3 ms on) on a plot
// some 600 pixels wide: one frame of 10 ms holding the only level above
// 0 dB is still drawn, in the column where its time falls, as the highest
// level of that column's frames.  The frames reach 16 ms past 60 s, less
// than 1% of the whole: the axis ends at 60 s, not 70.
TEST(Heatmap, ShortEventSurvivesBinning) {
  auto d = grid(6000, 0.0213, 0.01, 0);
  const std::size_t f = 4321; // 43.2313 s
  d.level_db[f * 372 + erb_20] = 80;
  const std::string svg = sonabrik::svg_heatmap(d);
  const auto cells = cells_of(svg);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false);
  EXPECT_EQ(x.back().value, 60);
  EXPECT_EQ(x.front().value, 0);
  const double px = std::floor(place(x, d.time_s[f])) + 0.5, py = std::floor(place(y, 20)) + 0.5;
  const auto c = colour_at(cells, px, py);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, light);
  int lit = 0;
  for (const auto &r : cells) lit += same(r.colour, light) ? r.w * r.h : 0;
  EXPECT_LE(lit, 2) << "the event covers more than its pixel";
}

// On the logarithmic axis the frequencies of the grid (49 to 15600 Hz
// about, reaching out to 47.6 and 15900) give 20 to 20000 with ticks at 1,
// 2 and 5; the hot cell lies at the frequency of ERB number 20.
TEST(Heatmap, LogarithmicFrequencyAxis) {
  sonabrik::heatmap_options o;
  o.y_axis = axis::log;
  const std::string svg = sonabrik::svg_heatmap(hot_cell(), o);
  EXPECT_EQ(picture::group_contents(svg, "y-numbers"),
            (std::vector<std::string>{"20", "50", "100", "200", "500", "1000", "2000", "5000",
                                      "10000", "20000"}));
  EXPECT_EQ(element_text_of(svg, "y-title"), "Frequency (Hz)");
  const auto cells = cells_of(svg);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false);
  const double f20 = sonabrik::erb_frequency_hz(20);
  const auto c =
      colour_at(cells, std::floor(place(x, 0.5)) + 0.5, std::floor(place(y, f20, true)) + 0.5);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, light);
  const auto below = colour_at(cells, std::floor(place(x, 0.5)) + 0.5,
                               std::floor(place(y, f20 * 0.9, true)) + 0.5);
  ASSERT_TRUE(below);
  EXPECT_EQ(*below, dark);
}

// Given ranges: the levels 30 to 90 dB put 60 dB in the middle slice; a
// time range beyond the data leaves white where there is none; the title
// and the axis titles are escaped text.
TEST(Heatmap, GivenRangesAndTitles) {
  sonabrik::heatmap_options o;
  o.level_min = 30, o.level_max = 90;
  o.time_min = 0.4, o.time_max = 1.4;
  o.y_min = 15, o.y_max = 25;
  o.title = "<b>&'\"";
  o.level_label = "dB <SPL>";
  const std::string svg = sonabrik::svg_heatmap(hot_cell(), o);
  EXPECT_EQ(element_text_of(svg, "title"), "&lt;b&gt;&amp;&apos;&quot;");
  EXPECT_EQ(element_text_of(svg, "level-title"), "dB &lt;SPL&gt;");
  EXPECT_EQ(picture::group_contents(svg, "level-numbers").front(), "30");
  EXPECT_EQ(picture::group_contents(svg, "level-numbers").back(), "90");
  const auto cells = cells_of(svg);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false);
  EXPECT_EQ(x.front().value, 0.4);
  EXPECT_EQ(y.back().value, 25);
  const auto hot =
      colour_at(cells, std::floor(place(x, 0.5)) + 0.5, std::floor(place(y, 20)) + 0.5);
  ASSERT_TRUE(hot);
  EXPECT_EQ(*hot, sonabrik::ramp_colour(32.0 / 63)); // slice 32 of 0 to 63
  EXPECT_FALSE(colour_at(cells, place(x, 1.2), place(y, 20)));
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  write_bytes(dir.file("h.svg"), svg);
  EXPECT_EQ(picture::xml_errors(dir.file("h.svg")), "");
  EXPECT_EQ(picture::element_text(dir.file("h.svg"), "title"), "<b>&'\"");
}

TEST(Heatmap, SameInputSameBytes) {
  const auto d = hot_cell();
  const std::string a = sonabrik::svg_heatmap(d), b = sonabrik::svg_heatmap(d);
  EXPECT_TRUE(a == b);
  auto e = d;
  e.level_db[49 * 372 + erb_20] = 59;
  EXPECT_FALSE(sonabrik::svg_heatmap(e) == a);
}

// A renderer draws what the document says: rsvg-convert's pixels, and the
// PNG the library makes, light at the hot cell and dark around it.
TEST(Heatmap, RenderedPixels) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  const auto d = hot_cell();
  const std::string svg = sonabrik::svg_heatmap(d);
  const auto x = marks(svg, "x-numbers", true), y = marks(svg, "y-numbers", false);
  const int hx = static_cast<int>(place(x, 0.5)), hy = static_cast<int>(place(y, 20));
  const auto near = [](const picture::rgb &p, const rgb_colour &c) {
    return std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2;
  };
  temp_dir dir;
  write_bytes(dir.file("h.svg"), svg);
  std::vector<picture::image> images{picture::render(dir.file("h.svg"), 1)};
  if (sonabrik::chart_images_available())
    images.push_back(
        picture::decode(sonabrik::picture_bytes(sonabrik::picture_format::png, d, {})));
  for (const auto &im : images) {
    ASSERT_EQ(im.width, 800);
    EXPECT_TRUE(near(im.at(hx, hy), light));
    EXPECT_TRUE(near(im.at(hx + 4, hy), dark));
    EXPECT_TRUE(near(im.at(hx, hy + 4), dark));
    EXPECT_TRUE(near(im.at(static_cast<int>(place(x, 0.05)), hy), dark)); // silent
  }
}

// ---- Refusals.

struct refusal {
  const char *name;
  sonabrik::heatmap_data data;
  sonabrik::heatmap_options options;
  std::string message;
};

sonabrik::heatmap_data changed(sonabrik::heatmap_data d, void (*f)(sonabrik::heatmap_data &)) {
  f(d);
  return d;
}
sonabrik::heatmap_options with(void (*f)(sonabrik::heatmap_options &)) {
  sonabrik::heatmap_options o;
  f(o);
  return o;
}

class HeatmapRefuses : public testing::TestWithParam<refusal> {};

TEST_P(HeatmapRefuses, WithItsMessage) {
  const auto &c = GetParam();
  try {
    sonabrik::svg_heatmap(c.data, c.options);
    ADD_FAILURE() << "drawn";
  } catch (const sonabrik::error &e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

const auto small = grid(3, 0.01, 0.01, 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, HeatmapRefuses,
    testing::Values(
        refusal{"NoFrame", grid(0, 0, 0.01, 0), {}, "heat map: no frame to draw"},
        refusal{"NoGrid",
                changed(small,
                        [](auto &d) {
                          d.erb_number.clear();
                          d.frequency_hz.clear();
                        }),
                {},
                "heat map: no point in the grid"},
        refusal{"GridSizes",
                changed(small, [](auto &d) { d.frequency_hz.pop_back(); }),
                {},
                "heat map: 372 ERB numbers but 371 frequencies"},
        refusal{"LevelCount",
                changed(small, [](auto &d) { d.level_db.pop_back(); }),
                {},
                "heat map: 1115 levels for 3 frames of 372 points"},
        refusal{"LevelNotFinite",
                changed(small, [](auto &d) { d.level_db[372 + 4] = NAN; }),
                {},
                "heat map: frame 2, point 5: the level is not a finite number"},
        refusal{"LevelBeyond",
                changed(small, [](auto &d) { d.level_db[0] = 2e9; }),
                {},
                "heat map: frame 1, point 1: the level 2e+09 is beyond the 1e9 a heat map "
                "draws"},
        refusal{"TimeNotFinite",
                changed(small, [](auto &d) { d.time_s[0] = INFINITY; }),
                {},
                "heat map: frame 1: the time is not a finite number"},
        refusal{"TimesNotRising",
                changed(small, [](auto &d) { d.time_s[2] = 0.02; }),
                {},
                "heat map: frame 3: the time 0.02 s is not after frame 2's 0.02 s"},
        refusal{"GridNotRising",
                changed(small, [](auto &d) { d.erb_number[3] = 1.9; }),
                {},
                "heat map: point 4: the ERB number 1.9 is not above point 3's 2"},
        refusal{"FrequencyOnLog", changed(small, [](auto &d) { d.frequency_hz[0] = 0; }),
                with([](auto &o) { o.y_axis = axis::log; }),
                "heat map: point 1: the frequency 0 Hz cannot be drawn on a logarithmic axis"},
        refusal{"Width", small, with([](auto &o) { o.width = 800.5; }),
                "heat map: the width 800.5 is not a whole number of pixels from 320 to 10000"},
        refusal{"Height", small, with([](auto &o) { o.height = 200; }),
                "heat map: the height 200 is not a whole number of pixels from 240 to 10000"},
        refusal{"TimeRangeReversed", small, with([](auto &o) {
                  o.time_min = 2;
                  o.time_max = 1;
                }),
                "heat map range: the time minimum 2 is not below the maximum 1"},
        refusal{"LevelLimitNotFinite", small, with([](auto &o) { o.level_max = NAN; }),
                "heat map range: the level limit nan is not a finite number"},
        refusal{"LogRangeAtZero", small, with([](auto &o) {
                  o.y_axis = axis::log;
                  o.y_min = 0;
                }),
                "heat map range: the logarithmic axis cannot start at 0 Hz"},
        refusal{"TimeRangeTooNarrow", small, with([](auto &o) {
                  o.time_min = 1;
                  o.time_max = 1 + 1e-12;
                }),
                "heat map range: the time range from 1 to 1.000000000001 is narrower than the "
                "1e-9 a heat map draws"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
