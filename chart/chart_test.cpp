// The chart's colours and its images: the ramp's table ordered by
// lightness for trichromats and dichromats, the colours between its
// entries, the names of the options, and PNG and PDF of a chart's size.
#include "sonabrik/image.hpp"
#include "sonabrik/svg.hpp"
#include "tests/support/capture.hpp"
#include "tests/svg/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// ---- The ramp.

double linear(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double encoded(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return 255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// CIELAB L* of an sRGB colour (D65): Y from the linear components with the
// sRGB weights, then 116 f(Y) - 16.
double lightness(const std::array<double, 3> &lin) {
  const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double f = y > 216.0 / 24389 ? std::cbrt(y) : (24389.0 / 27 * y + 16) / 116;
  return 116 * f - 16;
}

using matrix = std::array<std::array<double, 3>, 3>;
// Dichromat simulation in linear sRGB (Vienot, Brettel and Mollon 1999).
constexpr matrix trichromat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr matrix protanope{{{0.152286, 1.052583, -0.204868},
                            {0.114503, 0.786281, 0.099216},
                            {-0.003882, -0.048116, 1.051998}}};
constexpr matrix deuteranope{{{0.367322, 0.860646, -0.227968},
                              {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}}};

double seen_lightness(const sonabrik::rgb_colour &c, const matrix &m) {
  const std::array<double, 3> in{linear(c.r), linear(c.g), linear(c.b)};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (int j = 0; j < 3; ++j) s += m[i][j] * in[j];
    // Back through 8-bit sRGB, as a screen shows it.
    out[i] = linear(static_cast<std::uint8_t>(std::lround(encoded(s))));
  }
  return lightness(out);
}

struct viewer {
  const char *name;
  matrix m;
};

class RampLightness : public testing::TestWithParam<viewer> {};

// Each entry lighter than the one before, by at least 1 L* unit, for every
// viewer; from dark (below L* 20) to a light end still darker than L* 85,
// so that the last curve stands out on white.
TEST_P(RampLightness, RisesAllAlong) {
  const auto table = sonabrik::ramp_table();
  ASSERT_EQ(table.size(), 33u);
  for (std::size_t k = 1; k < table.size(); ++k)
    EXPECT_GT(seen_lightness(table[k], GetParam().m),
              seen_lightness(table[k - 1], GetParam().m) + 1)
        << "entry " << k;
  EXPECT_LT(seen_lightness(table.front(), GetParam().m), 20);
  EXPECT_GT(seen_lightness(table.back(), GetParam().m), 70);
  EXPECT_LT(seen_lightness(table.back(), GetParam().m), 85);
}

INSTANTIATE_TEST_SUITE_P(Viewers, RampLightness,
                         testing::Values(viewer{"trichromat", trichromat},
                                         viewer{"protanope", protanope},
                                         viewer{"deuteranope", deuteranope}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Ramp, ColoursBetweenTheEntries) {
  const auto table = sonabrik::ramp_table();
  EXPECT_EQ(sonabrik::ramp_colour(0), table.front());
  EXPECT_EQ(sonabrik::ramp_colour(1), table.back());
  EXPECT_EQ(sonabrik::ramp_colour(-3), table.front());
  EXPECT_EQ(sonabrik::ramp_colour(7), table.back());
  EXPECT_EQ(sonabrik::ramp_colour(NAN), table.front());
  // t = 1/2 is entry 16 of 0 to 32.
  EXPECT_EQ(sonabrik::ramp_colour(0.5), table[16]);
  // t = 1/64 is half way from entry 0 (21 0a 5b) to entry 1 (1e 13 62):
  // 33 - 1.5 = 31.5, 10 + 4.5 = 14.5 and 91 + 3.5 = 94.5, each rounded
  // away from zero: 20 0f 5f.
  EXPECT_EQ(sonabrik::ramp_colour(1.0 / 64), (sonabrik::rgb_colour{0x20, 0x0f, 0x5f}));
}

TEST(ChartOptions, Names) {
  using sonabrik::legend_place, sonabrik::colour_scheme;
  for (const auto p : {legend_place::automatic, legend_place::none, legend_place::right,
                       legend_place::below, legend_place::ends})
    EXPECT_EQ(sonabrik::parse_legend(sonabrik::legend_name(p)), p);
  for (const auto c : {colour_scheme::automatic, colour_scheme::set, colour_scheme::ramp})
    EXPECT_EQ(sonabrik::parse_colours(sonabrik::colours_name(c)), c);
  EXPECT_THROW(sonabrik::parse_legend("left"), sonabrik::error);
  EXPECT_THROW(sonabrik::parse_colours("rainbow"), sonabrik::error);
}

// ---- Images.

sonabrik::pattern tone(double hz, double db) {
  const double f[] = {hz}, l[] = {db};
  return sonabrik::excitation_pattern(sonabrik::tones(f, l));
}

std::string chart(double width = 800, double height = 500) {
  const std::vector<sonabrik::chart_series> s{sonabrik::pattern_series("tone", tone(1000, 60))};
  sonabrik::chart_options o;
  o.width = width;
  o.height = height;
  return sonabrik::svg_chart(s, o);
}

std::uint32_t be32(const std::string &s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(s[at + k]);
  return v;
}

struct dpi_case {
  const char *name;
  double dpi;
  int width, height;       // 640 by 400 chart pixels scaled by dpi / 96
  std::uint32_t per_metre; // dpi / 0.0254, rounded
};

class Png : public testing::TestWithParam<dpi_case> {};

TEST_P(Png, SizeAndResolution) {
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << "built without librsvg and cairo";
  const auto &c = GetParam();
  const std::string png = sonabrik::png_image(chart(640, 400), c.dpi);
  const auto im = picture::decode(png);
  EXPECT_EQ(im.width, c.width);
  EXPECT_EQ(im.height, c.height);
  // The header chunk, then pHYs: 9 bytes, x and y per metre, unit 1.
  ASSERT_EQ(png.substr(37, 4), "pHYs");
  EXPECT_EQ(be32(png, 33), 9u);
  EXPECT_EQ(be32(png, 41), c.per_metre);
  EXPECT_EQ(be32(png, 45), c.per_metre);
  EXPECT_EQ(png[49], 1);
}

// 96 / 0.0254 = 3779.53; 300 / 0.0254 = 11811.02, and 640 * 300 / 96 =
// 2000, 400 * 300 / 96 = 1250; 72 / 0.0254 = 2834.65, 480 by 300.
INSTANTIATE_TEST_SUITE_P(Resolutions, Png,
                         testing::Values(dpi_case{"screen", 96, 640, 400, 3780},
                                         dpi_case{"print", 300, 2000, 1250, 11811},
                                         dpi_case{"low", 72, 480, 300, 2835}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Images, PdfHasTheChartsSizeAndTheSameBytesEachTime) {
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << "built without librsvg and cairo";
  const std::string svg = chart();
  const std::string pdf = sonabrik::pdf_image(svg);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // 800 by 500 pixels at 0.75 pt each.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 600 375 ]"), std::string::npos);
  EXPECT_TRUE(sonabrik::pdf_image(svg) == pdf) << "a second PDF of the chart differs";
}

struct image_refusal {
  const char *name;
  std::string svg;
  double dpi;
  const char *message;
};

class ImageRefused : public testing::TestWithParam<image_refusal> {};

TEST_P(ImageRefused, WithAClearMessage) {
  const auto &c = GetParam();
  // The resolution is checked in a build without the renderer too.
  if (!sonabrik::chart_images_available() && std::string(c.name).rfind("Dpi", 0) != 0)
    GTEST_SKIP() << "built without librsvg and cairo";
  try {
    sonabrik::png_image(c.svg, c.dpi);
    ADD_FAILURE() << "no error";
  } catch (const sonabrik::error &e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// 10000 pixels at 200 dpi would be 20834 image pixels across.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRefused,
    testing::Values(
        image_refusal{"DpiTooLow", chart(), 9, "the resolution 9 dpi is outside 10 to 2400"},
        image_refusal{"DpiNotANumber", chart(), NAN, "the resolution nan dpi is outside"},
        image_refusal{"TooLarge", chart(10000, 500), 200,
                      "20834 by 1042 pixels at 200 dpi is beyond the 20000 pixels"},
        image_refusal{"NotSvg", "<html>", 96, "the SVG document cannot be read"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
