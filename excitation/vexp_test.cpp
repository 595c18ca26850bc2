#include "excitation/vexp.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The library's own result: read through a volatile, so that the compiler
// cannot work it out itself.
double libexp(double x) {
  volatile double arg = x;
  return std::exp(arg);
}

#define REQUIRE_VECTOR_CPU()                                                                       \
  if (!VEXPCPU()) GTEST_SKIP() << "the CPU lacks AVX2 or FMA"

// The arguments of the sums lie in [-800, 0] at the very most (the lower
// skirt's steepest slope for the lowest levels the run lets through); the
// four-lane exponential must give the bits of std::exp on all of them.
constexpr std::int64_t SPREAD_COUNT = 10'000'000;

TEST(VectorExp, SameBitsAsStdExpOverTheModelsRange) {
  REQUIRE_VECTOR_CPU();
  // A Weyl sequence: the fractional parts of n times the golden ratio fall
  // evenly on [0, 1), so every part of [-800, 0] and every table entry is
  // met, in no regular order.
  constexpr std::int64_t CHUNK = 4096;
  std::vector<double> x(CHUNK), y(CHUNK);
  const double golden = 0.6180339887498949;
  double frac = 0.5;
  std::int64_t differ = 0;
  for (std::int64_t n = 0; n < SPREAD_COUNT; n += CHUNK) {
    for (double &a : x) {
      frac = frac + golden;
      if (frac >= 1.0) frac = frac - 1.0;
      a = -800.0 * frac;
    }
    VEXPN(x, y);
    for (std::int64_t k = 0; k < CHUNK; ++k) {
      if (bits_of(y[k]) != bits_of(libexp(x[k]))) {
        if (++differ <= 5) ADD_FAILURE() << "e^" << x[k] << ": " << y[k] << " != " << libexp(x[k]);
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

// The edges of the fast range (2^-54 <= |x| < 512) and of the double range
// of the result, both signs, and the special values: 2^-54 and 511.99...
// are the first and last arguments the table path takes, 0, 512 and
// beyond go to std::exp.  Known values: e^0 = 1, e^-inf = 0, e^inf = inf,
// e^746 overflows, e^-746 underflows to 0, and e^-745 is the smallest
// subnormal (e^-745 = 2^-1074.8, which rounds to 2^-1074).
TEST(VectorExp, EdgesAndSpecialValues) {
  REQUIRE_VECTOR_CPU();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> magnitudes = {0.0,
                                          0x1p-54,
                                          std::nextafter(0x1p-54, 0.0),
                                          std::nextafter(0x1p-54, 1.0),
                                          1e-300,
                                          tiny,
                                          0.5,
                                          1.0,
                                          std::log(2.0),
                                          std::nextafter(512.0, 0.0),
                                          512.0,
                                          std::nextafter(512.0, 1000.0),
                                          700.0,
                                          709.78,
                                          745.0,
                                          745.13,
                                          746.0,
                                          1e300,
                                          inf};
  std::vector<double> x;
  for (const double m : magnitudes) {
    x.push_back(m);
    x.push_back(-m);
  }
  x.push_back(nan);
  std::vector<double> y(x.size());
  VEXPN(x, y);
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (std::isnan(x[k])) {
      EXPECT_TRUE(std::isnan(y[k]));
    } else {
      EXPECT_EQ(bits_of(y[k]), bits_of(libexp(x[k]))) << "e^" << x[k];
    }
  }
  const auto at = [&](double a) {
    for (std::size_t k = 0; k < x.size(); ++k)
      if (bits_of(x[k]) == bits_of(a)) return y[k];
    ADD_FAILURE() << "no argument " << a;
    return 0.0;
  };
  EXPECT_EQ(at(0.0), 1.0);
  EXPECT_EQ(at(-0.0), 1.0);
  EXPECT_EQ(at(-inf), 0.0);
  EXPECT_EQ(at(inf), inf);
  EXPECT_EQ(at(746.0), inf);
  EXPECT_EQ(at(-746.0), 0.0);
  EXPECT_EQ(at(-745.0), tiny);
}

// Any count: the last group of fewer than four is padded, and nothing
// beyond the arrays is read or written.
TEST(VectorExp, AnyCount) {
  REQUIRE_VECTOR_CPU();
  for (std::size_t n = 0; n <= 9; ++n) {
    std::vector<double> x(n), y(n + 1, 7.0);
    for (std::size_t k = 0; k < n; ++k) x[k] = -1.25 * static_cast<double>(k + 1);
    VEXPN(x, std::span<double>(y.data(), n));
    for (std::size_t k = 0; k < n; ++k)
      EXPECT_EQ(bits_of(y[k]), bits_of(libexp(x[k]))) << n << " " << k;
    EXPECT_EQ(y[n], 7.0) << n;
  }
}

// The guard: on a CPU with AVX2 and FMA the fixed check set agrees (this
// system's library is the one the four-lane steps follow), so the
// four-lane path may run; without them it may not.
TEST(VectorExp, GuardAndSelfCheck) {
  if (VEXPCPU()) {
    EXPECT_EQ(VEXPCHK(), 0);
    EXPECT_TRUE(VEXPOK());
  } else {
    EXPECT_FALSE(VEXPOK());
  }
}

} // namespace
