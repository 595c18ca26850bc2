// The page's exp, log, log10 and pow against this machine's C library, bit
// for bit, on arguments across the ranges the model and its builders use
// and at the edges of each method's paths.
#include "web/hostmath/hostmath.hpp"
#include "web/hostmath/tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// Equal bits, or both NaN.
::testing::AssertionResult same(double want, double got, double x) {
  if (bits(want) == bits(got) || (std::isnan(want) && std::isnan(got)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << "argument " << x << ": library " << want << ", page " << got;
}

constexpr long draws = 2'000'000;

TEST(Hostmath, ExpAgreesBitForBit) {
  std::mt19937_64 g(1);
  // The near range (every path of the table method), the range where the
  // result is scaled (|x| >= 512) and the subnormal results.
  std::uniform_real_distribution<double> near(-40, 5), wide(-746, 710), low(-746, -700);
  long wrong = 0;
  for (long i = 0; i < draws; ++i) {
    const double x = i % 3 == 0 ? near(g) : i % 3 == 1 ? wide(g) : low(g);
    if (bits(std::exp(x)) != bits(hostmath::exp(x)) && wrong++ < 5)
      ADD_FAILURE() << same(std::exp(x), hostmath::exp(x), x).message();
  }
  EXPECT_EQ(wrong, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {0.0, -0.0, 0x1p-54, -0x1p-54, 511.99999999999994, 512.0, -512.0, 700.0,
                         709.78, 710.0, -745.0, -745.2, -746.0, -inf, inf, std::nan("")})
    EXPECT_TRUE(same(std::exp(x), hostmath::exp(x), x));
}

// The exponential's inner terms, formed with a single test where their
// bounds allow, against the fused multiply-add of this machine's C library
// (correctly rounded), over the whole range of the reduced argument and
// densely where a term crosses 1/2.
TEST(Hostmath, ExpInnerTermsAreFused) {
  const auto &c = sonabrik_exp_data.poly;
  std::mt19937_64 g(2);
  std::uniform_real_distribution<double> reduced(-0.0028, 0.0028), near_half(0.0, 2e-15);
  long wrong = 0;
  for (long i = 0; i < 4 * draws; ++i) {
    // Around 1/2: r c3 + c2 = 1/2 at r = (1/2 - c2) / c3.
    const double r =
        i % 4 == 0 ? (0.5 - c[0]) / c[1] + (i % 8 == 0 ? 1 : -1) * near_half(g) : reduced(g);
    double high = 0, low = 0;
    hostmath::exp_inner_terms(r, high, low);
    if (bits(high) != bits(std::fma(r, c[3], c[2])) && wrong++ < 5)
      ADD_FAILURE() << std::hexfloat << "r " << r << ": r c5 + c4 is " << high;
    if (bits(low) != bits(std::fma(r, c[1], c[0])) && wrong++ < 5)
      ADD_FAILURE() << std::hexfloat << "r " << r << ": r c3 + c2 is " << low;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Hostmath, LogsAgreeBitForBit) {
  std::mt19937_64 g(2);
  std::uniform_real_distribution<double> decades(-30, 30), around_one(-0.07, 0.07);
  long wrong = 0;
  for (long i = 0; i < draws; ++i) {
    double x = 0;
    switch (i % 3) {
    case 0:
      x = std::pow(10.0, decades(g));
      break;
    case 1:
      x = 1.0 + around_one(g);
      break; // the separate path near 1
    default:
      x = std::bit_cast<double>(g() & 0x7fefffffffffffffULL);
      break;
    }
    if (bits(std::log(x)) != bits(hostmath::log(x)) && wrong++ < 5)
      ADD_FAILURE() << same(std::log(x), hostmath::log(x), x).message();
    if (bits(std::log10(x)) != bits(hostmath::log10(x)) && wrong++ < 5)
      ADD_FAILURE() << same(std::log10(x), hostmath::log10(x), x).message();
  }
  EXPECT_EQ(wrong, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {1.0, 0.0, -0.0, -1.0, 5e-324, 2.2250738585072014e-308, 10.0, 1e22, inf,
                         -inf, std::nan("")}) {
    EXPECT_TRUE(same(std::log(x), hostmath::log(x), x));
    EXPECT_TRUE(same(std::log10(x), hostmath::log10(x), x));
  }
}

TEST(Hostmath, PowAgreesBitForBit) {
  std::mt19937_64 g(3);
  std::uniform_real_distribution<double> exponent(-40, 40), base(-3, 3);
  long wrong = 0;
  for (long i = 0; i < draws; ++i) {
    // The model's bases: 10 (levels to powers), 2, and the ERB scale's.
    const double b = i % 3 == 0 ? 10.0 : i % 3 == 1 ? 2.0 : std::pow(10.0, base(g));
    const double y = exponent(g);
    if (bits(std::pow(b, y)) != bits(hostmath::pow(b, y)) && wrong++ < 5)
      ADD_FAILURE() << same(std::pow(b, y), hostmath::pow(b, y), y).message() << " base " << b;
  }
  EXPECT_EQ(wrong, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto &[b, y] : {std::pair{2.0, 1.0 / 3.0},
                             {10.0, 0.0},
                             {0.0, 2.0},
                             {-2.0, 3.0},
                             {-2.0, 0.5},
                             {1.0, inf},
                             {10.0, 400.0},
                             {10.0, -400.0},
                             {inf, -1.0}})
    EXPECT_TRUE(same(std::pow(b, y), hostmath::pow(b, y), y));
}

} // namespace
