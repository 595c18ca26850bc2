// The page's text of doubles against this machine's std::to_chars and
// std::from_chars: the same characters, the same values, the same ends.
#include "web/compat/numtext.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// to_chars writes no terminating null, so the string is cut at r.ptr. The shortest form of a
// double takes at most 24 characters, well within 64.
std::string native(double v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}
std::string page(double v) {
  char b[64];
  const auto r = numtext::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// The fixed seed makes the engine's draws repeat from run to run. Every mismatch is counted, but
// only the first five are printed.
TEST(Numtext, ShortestTextAgrees) {
  std::mt19937_64 g(4);
  std::uniform_real_distribution<double> u(-40, 40);
  long wrong = 0;
  for (long i = 0; i < 1'000'000; ++i) {
    double v = 0;
    switch (i % 4) {
    case 0:
      // Raw bits also reach subnormals, infinities and NaN; the NaNs are dropped before the
      // comparison.
      v = std::bit_cast<double>(g());
      break; // any double
    case 1:
      v = std::pow(10.0, u(g));
      break;
    case 2:
      // A draw of 12.3456 becomes 12346, then 1234.6: at most one decimal.
      v = std::round(u(g) * 1000) / 10;
      break; // short decimals
    default:
      // Exponents run from -1074, the smallest subnormal, to 1025; 1024 and 1025 overflow to
      // infinity, which is compared too.
      v = std::ldexp(1.0, static_cast<int>(g() % 2100) - 1074);
      break; // powers of two
    }
    if (std::isnan(v)) continue;
    if (native(v) != page(v) && wrong++ < 5)
      ADD_FAILURE() << std::hexfloat << v << ": " << native(v) << " against " << page(v);
  }
  EXPECT_EQ(wrong, 0);
  // Both notations, the choice between them, integers beyond 2^53, zero.
  for (const double v : {0.0, -0.0, 1.0, 1.8, 1.9000000000000001, 100.0, 1e15, 1e16, 1e21, 1e22,
                         123456789012345678.0, 1e-5, 1e-7, 0.0001234, 5e-324,
                         1.7976931348623157e308, -15.6, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(native(v), page(v)) << v;
}

TEST(Numtext, FixedAndScientificPrecisionAgree) {
  std::mt19937_64 g(5);
  std::uniform_real_distribution<double> u(-1e4, 1e4);
  for (int i = 0; i < 100'000; ++i) {
    const double v = u(g);
    for (const auto fmt : {std::chars_format::fixed, std::chars_format::scientific}) {
      // Precisions cycle through 0 to 17, each tried in both formats. Fixed text needs at most 24
      // characters here: sign, five digits, point and 17 decimals.
      const int precision = i % 18;
      char a[400], b[400];
      const auto ra = std::to_chars(a, a + sizeof a, v, fmt, precision);
      const auto rb = numtext::to_chars(b, b + sizeof b, v, fmt, precision);
      ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr));
    }
  }
}

TEST(Numtext, ParsingAgrees) {
  const char *cases[] = {
      "1000",     "60.5",      "-0",    "1e-400",  "1e400",    "12abc",
      ".5",       "5.",        "1e",    "1e+",     "-",        "",
      "inf",      "-Infinity", "nan",   "nan(x1)", "0x10",     "+1",
      "1.5e-310", " 1",        "2.5E3", "1e-5x",   "00012.50", "1.7976931348623159e308"};
  for (const char *c : cases) {
    // std::from_chars leaves its value untouched on failure, so after "-" both must still hold 42.
    double x = 42, y = 42;
    const auto a = std::from_chars(c, c + std::strlen(c), x);
    const auto b = numtext::from_chars(c, c + std::strlen(c), y);
    // Ends are compared as offsets from c: "12abc" stops at 2, and "1e+" at 1 because the exponent
    // has no digits.
    EXPECT_EQ(a.ptr - c, b.ptr - c) << "'" << c << "'";
    EXPECT_EQ(a.ec, b.ec) << "'" << c << "'";
    // For a NaN just the end and the error code are compared. Other values are compared by bits,
    // which tells -0 from 0.
    if (!std::isnan(x)) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y))
          << "'" << c << "'";
    }
  }
  // Shortest text identifies its double uniquely, so parsing the library's own output must restore
  // the same bits.
  std::mt19937_64 g(6);
  for (int i = 0; i < 200'000; ++i) {
    const double v = std::bit_cast<double>(g());
    if (!std::isfinite(v)) continue;
    const std::string s = native(v);
    double y = 0;
    numtext::from_chars(s.data(), s.data() + s.size(), y);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(y)) << s;
  }
}

} // namespace
