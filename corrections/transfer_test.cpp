#include "corrections/transfer.hpp"

#include <gtest/gtest.h>

namespace {

// Each correction at f, which must not fail.
double correction_at(POLINT_FAILURE (*correction)(const double &, double &), double f) {
  double corr = 0.0;
  EXPECT_FALSE(correction(f, corr)) << "f = " << f;
  return corr;
}

struct TRANSF_CASE {
  double f;
  double mid;
  double shaw;
  double diff;
};

// The three corrections, to three decimals, at frequencies covering the
// linear rule (20 to 30 Hz), the quadratic rule, table points and the
// last window above 16000 Hz.
TEST(Transfer, CorrectionsToThreeDecimals) {
  const TRANSF_CASE cases[] = {
      {20.0, -39.150, 0.0, 0.0},         {22.5, -35.275, 0.0, 0.0},
      {30.0, -26.785, 0.0, 0.0},         {35.0, -23.088, 0.0, 0.0},
      {1000.0, -2.600, 2.600, 3.800},    {1100.0, -2.627, 2.760, 4.350},
      {2500.0, -10.800, 16.800, 14.900}, {15200.0, -17.464, -1.780, 2.472},
      {18000.0, -18.860, 6.100, 1.520},
  };
  for (const auto &c : cases) {
    EXPECT_NEAR(correction_at(MID_CORR, c.f), c.mid, 0.0005) << "f = " << c.f;
    EXPECT_NEAR(correction_at(SHAW_COR, c.f), c.shaw, 0.0005) << "f = " << c.f;
    EXPECT_NEAR(correction_at(DIFF_COR, c.f), c.diff, 0.0005) << "f = " << c.f;
  }
}

// At a table frequency the held single-precision value comes back.
TEST(Transfer, TablePointGivesTheHeldValue) {
  EXPECT_EQ(correction_at(MID_CORR, 1000.0), static_cast<double>(-2.6f));
  EXPECT_EQ(correction_at(SHAW_COR, 1000.0), static_cast<double>(2.6f));
  EXPECT_EQ(correction_at(MID_CORR, 20.0), static_cast<double>(-39.15f));
}

// So far from the table that its frequencies are the same distance away:
// the failure names the point and two of the table's frequencies.
TEST(Transfer, AFrequencyFarFromTheTableFails) {
  for (auto *correction : {&MID_CORR, &SHAW_COR, &DIFF_COR}) {
    double corr = 0.0;
    const POLINT_FAILURE bad = correction(1e300, corr);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad.x, 1e300);
    // The last window: 15000, 16000 and 20000 Hz.
    EXPECT_EQ(bad.first, 15000.0);
    EXPECT_EQ(bad.second, 16000.0);
  }
}

} // namespace
