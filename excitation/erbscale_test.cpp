#include "excitation/erbscale.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(ErbScale, ZeroMapsToZero) {
  EXPECT_EQ(FQTOERB(0.0), 0.0);
  EXPECT_EQ(ERBTOFQ(0.0), 0.0);
}

// Values to two decimals.  Hand calculation, with c = 4.368 / 1000 and the
// scale factor 21.3655:
//   E(1000)  = 21.3655 * log10(5.368)      = 15.593
//   E(20)    = 21.3655 * log10(1.08736)    = 0.778
//   E(18000) = 21.3655 * log10(79.624)     = 40.617
//   f(1.8)   = (10^(1.8/21.3655) - 1) / c  = 0.214076 / c = 49.011
//   ERB(1000) = 5.368 * 24.673             = 132.4447
struct SCALE_CASE {
  const char *what;
  double (*fn)(const double &);
  double arg;
  double low, high; // the result lies in [low, high)
};

const SCALE_CASE SCALE_CASES[] = {
    {"FQTOERB(1000)", FQTOERB, 1000.0, 15.59, 15.60},
    {"FQTOERB(20)", FQTOERB, 20.0, 0.775, 0.785},
    {"FQTOERB(18000)", FQTOERB, 18000.0, 40.615, 40.625},
    {"ERBTOFQ(1.8)", ERBTOFQ, 1.8, 49.005, 49.015},
    {"ERBTOFQ(38.9)", ERBTOFQ, 38.9, 14850.0, 14950.0},
    {"ERBWIDTH(1000)", ERBWIDTH, 1000.0, 132.435, 132.445},
};

TEST(ErbScale, KnownValues) {
  for (const SCALE_CASE &c : SCALE_CASES) {
    const double v = c.fn(c.arg);
    EXPECT_GE(v, c.low) << c.what;
    EXPECT_LT(v, c.high) << c.what;
  }
}

// The bandwidth constants enter with their single-precision values: at
// 1000 Hz the factor (f / 1000 * 4.368 + 1) is exactly 1 + 4.368f =
// 5.368000030517578125, and the only rounding is that of the product with
// 24.673f = 24.673000335693359375.
TEST(ErbScale, BandwidthUsesSinglePrecisionConstants) {
  EXPECT_EQ(ERBWIDTH(1000.0), 5.368000030517578125 * 24.673000335693359375);
}

// The slope parameter at 1 kHz, 4000 / ERBWIDTH(1000), is the stored
// 30.20129163404305 (the decimal constants would give 30.20129221664982).
TEST(ErbScale, SlopeAtOneKilohertz) {
  EXPECT_DOUBLE_EQ(4000.0 / ERBWIDTH(1000.0), 30.20129163404305);
}

TEST(ErbScale, ConversionsAreInverse) {
  for (const double f : {20.0, 49.0, 1000.0, 14900.0, 18000.0}) {
    EXPECT_NEAR(ERBTOFQ(FQTOERB(f)), f, 8 * f * 2.220446049250313e-16) << f;
  }
}

} // namespace
