#include "corrections/interp.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

struct LOCATE_CASE {
  double x;
  std::int32_t j;
};

TEST(Locate, AscendingTableCountsAbscissaeStrictlyBelow) {
  const std::array<double, 5> xx{0.0, 0.0, 20.0, 25.0, 31.5}; // entry 0 unused
  // An abscissa equal to x is not counted: 20.0 is the second entry but gives 1.
  const LOCATE_CASE cases[] = {{-5.0, 0}, {0.0, 0}, {20.0, 1}, {22.0, 2}, {31.5, 3}, {40.0, 4}};
  for (const auto &c : cases) {
    // LOCATE cannot return -1, so a result left unwritten would fail.
    std::int32_t j = -1;
    LOCATE(xx.data(), 4, c.x, j);
    EXPECT_EQ(j, c.j) << "x = " << c.x;
  }
}

TEST(Locate, DescendingTableUsesTheMirrorRule) {
  const std::array<double, 5> xx{0.0, 31.5, 25.0, 20.0, 0.0};
  // Here an equal abscissa does count: 31.5 gives 1, and 0.0 gives all 4.
  const LOCATE_CASE cases[] = {{40.0, 0}, {31.5, 1}, {22.0, 2}, {0.0, 4}, {-5.0, 4}};
  for (const auto &c : cases) {
    std::int32_t j = -1;
    LOCATE(xx.data(), 4, c.x, j);
    EXPECT_EQ(j, c.j) << "x = " << c.x;
  }
}

struct POLINT_CASE {
  std::int32_t n;
  std::array<double, 4> xa; // entry 0 unused
  std::array<double, 4> ya;
  double x;
  double y;
};

TEST(Polint, EvaluatesThePolynomialThroughThePoints) {
  const POLINT_CASE cases[] = {
      // Linear: the mean of the two ordinates halfway, the ordinate at a point.
      {2, {0, 20, 25, 0}, {0, -39.15, -31.4, 0}, 22.5, -35.275},
      {2, {0, 20, 25, 0}, {0, -39.15, -31.4, 0}, 20.0, -39.15},
      // The parabola x * x: extrapolated at 4, inside at 2.5.
      {3, {0, 1, 2, 3}, {0, 1, 4, 9}, 4.0, 16.0},
      {3, {0, 1, 2, 3}, {0, 1, 4, 9}, 2.5, 6.25},
      // At an abscissa: that point's ordinate.
      {3, {0, 1, 2, 3}, {0, 1, 4, 9}, 2.0, 4.0},
      {3, {0, 1, 2, 3}, {0, 1, 4, 9}, 3.0, 9.0},
  };
  for (const auto &c : cases) {
    double y = 0.0;
    double dy = 0.0;
    EXPECT_FALSE(POLINT(c.xa.data(), c.ya.data(), c.n, c.x, y, dy));
    EXPECT_NEAR(y, c.y, 1e-12) << "n = " << c.n << ", x = " << c.x;
  }
}

TEST(Polint, AtAnAbscissaReturnsItsOrdinateExactly) {
  const std::array<double, 4> xa{0, 20, 25, 31.5};
  const std::array<double, 4> ya{0, -39.15, -31.4, -25.4};
  for (std::int32_t i = 1; i <= 3; ++i) {
    double y = 0.0;
    double dy = 0.0;
    EXPECT_FALSE(POLINT(xa.data(), ya.data(), 3, xa[i], y, dy));
    EXPECT_EQ(y, ya[i]) << "point " << i;
  }
}

// Ten points fill the work arrays; the parabola x * x through the points
// 1..10 gives 6.25 at 2.5.  Any n outside 1..10 is refused before the work
// arrays are touched.
TEST(Polint, PointsBeyondTheWorkArraysAreRefused) {
  std::array<double, 12> xa{};
  std::array<double, 12> ya{};
  for (std::size_t i = 1; i < xa.size(); ++i) {
    xa[i] = static_cast<double>(i);
    ya[i] = xa[i] * xa[i];
  }
  double y = 0.0;
  double dy = 0.0;
  auto r = run_dialogue("", [&] { EXPECT_FALSE(POLINT(xa.data(), ya.data(), 10, 2.5, y, dy)); });
  EXPECT_FALSE(r.stopped) << r.console;
  EXPECT_NEAR(y, 6.25, 1e-9);
  for (const std::int32_t n : {11, 0, -1}) {
    y = -7.0;
    r = run_dialogue("", [&] { (void)POLINT(xa.data(), ya.data(), n, 2.5, y, dy); });
    EXPECT_TRUE(r.stopped) << "n = " << n;
    EXPECT_EQ(r.status, 255) << "n = " << n;
    EXPECT_NE(r.console.find(" in POLINT  Error number 3050\r\n"), std::string::npos) << r.console;
    EXPECT_EQ(y, -7.0) << "n = " << n;
  }
}

// Two points the same distance from x: equal abscissae, or two that a far x
// does not tell apart.  The failure names x and the two, in the order the
// scheme meets them, and nothing is written.
TEST(Polint, PointsNotToldApartReturnTheFailure) {
  struct test_case {
    std::array<double, 4> xa;
    double x;
    double first, second;
  };
  const test_case cases[] = {
      {{0, 1, 2, 2}, 1.5, 2, 2},
      {{0, 5, 5, 9}, 6.0, 5, 5},
      {{0, 125, 250, 500}, 1e300, 125, 250},
  };
  for (const test_case &c : cases) {
    const std::array<double, 4> ya{0, 1, 3, 6};
    double y = 0.0;
    double dy = 0.0;
    POLINT_FAILURE bad{};
    const auto r = run_dialogue("", [&] { bad = POLINT(c.xa.data(), ya.data(), 3, c.x, y, dy); });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
    ASSERT_TRUE(bad) << "x = " << c.x;
    EXPECT_EQ(bad.x, c.x);
    EXPECT_EQ(bad.first, c.first);
    EXPECT_EQ(bad.second, c.second);
  }
}

TEST(Window, ThreePointsInAFortyPointTable) {
  // The start is j - 1, held between 1 and 40 + 1 - 3 = 38: j = 20 gives 19, while 0 is raised to
  // 1 and 40 lowered to 38.
  const std::int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 1}, {20, 19}, {39, 38}, {40, 38}};
  for (const auto &c : cases) EXPECT_EQ(WINDOW(c[0], 40, 3), c[1]) << "j = " << c[0];
}

} // namespace
