// Two rules of docs/sound.md at their boundaries, with the numbers the page
// states written here rather than taken from the code's constants: "a slice
// more than 100 dB below the channel's strongest slice is left out", and "a
// sample rate below 36 kHz" warns that "nothing above half the rate is
// represented".
#include "sonabrik/sonabrik.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

bool has_component_near(const sonabrik::component_list &c, double hz) {
  for (const double f : c.frequency_hz)
    if (std::fabs(f - hz) < 1.0) return true;
  return false;
}

struct drop_case {
  double below_db; // the weaker slice, this far below the stronger
  bool kept;
};

TEST(SoundRules, ASliceMoreThan100DbBelowTheStrongestIsLeftOut) {
  // docs/sound.md: "A slice more than 100 dB below the channel's strongest
  // slice is left out."  Two sines on bins (1005 and 10005 Hz at 32768 Hz
  // with 1 Hz bins): each one's power lies in its own slice, in the ratio
  // of their amplitudes squared, and nothing else holds power within
  // 300 dB of them.  The analysis is exact to about 1e-10 dB here, so
  // 0.01 dB on either side of the boundary is decided by the rule alone.
  const drop_case cases[] = {{90.0, true}, {99.99, true}, {100.01, false}, {110.0, false}};
  const double rate = 32768.0;
  for (const drop_case &c : cases) {
    auto x = sine(1005.0, 0.5, rate, 32768 * 2);
    const auto y = sine(10005.0, 0.5 * std::pow(10.0, -c.below_db / 20.0), rate, x.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
    sonabrik::sound_options how;
    how.resolution_hz = 1.0;
    const auto r =
        sonabrik::analyse_samples(x, 1, rate, {sonabrik::calibration::full_scale, 90.0}, how);
    ASSERT_EQ(r.analysed.size(), 1u);
    const auto &comps = r.analysed[0].components;
    EXPECT_TRUE(has_component_near(comps, 1005.0)) << c.below_db;
    EXPECT_EQ(has_component_near(comps, 10005.0), c.kept) << c.below_db << " dB below";
    EXPECT_EQ(comps.size(), c.kept ? 2u : 1u) << c.below_db << " dB below";
    if (c.kept && comps.size() == 2u) {
      EXPECT_NEAR(comps.level_db[0] - comps.level_db[1], c.below_db, 1e-6);
    }
  }
}

struct rate_case {
  double rate;
  const char *half; // half the rate, as the warning writes it; null: no warning
};

TEST(SoundRules, ASampleRateBelow36KhzWarns) {
  // docs/sound.md: a warning for "a sample rate below 36 kHz (nothing above
  // half the rate is represented)"; 36000 Hz itself is not below.
  const rate_case cases[] = {
      {22050.0, "11025"}, {35999.0, "17999.5"}, {36000.0, nullptr}, {48000.0, nullptr}};
  for (const rate_case &c : cases) {
    // Two frames of 32768 samples at the default resolution (1.5 Hz).
    const auto x = sine(1000.0, 0.1, c.rate, 65536);
    const auto r = sonabrik::analyse_samples(x, 1, c.rate, {sonabrik::calibration::rms, 60.0});
    if (!c.half) {
      EXPECT_TRUE(r.warnings.empty()) << c.rate << ": " << r.warnings.front();
      continue;
    }
    ASSERT_EQ(r.warnings.size(), 1u) << c.rate;
    const std::string &w = r.warnings[0];
    const std::string rate = std::to_string(static_cast<long>(c.rate)) + " Hz";
    EXPECT_NE(w.find(rate), std::string::npos) << w;
    EXPECT_NE(w.find("below 36 kHz"), std::string::npos) << w;
    EXPECT_NE(w.find("nothing above " + std::string(c.half) + " Hz is represented"),
              std::string::npos)
        << w;
  }
}

} // namespace
