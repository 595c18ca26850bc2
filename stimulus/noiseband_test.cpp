#include "stimulus/dialogues.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One band's comb as it should appear in the list.
struct COMB {
  std::int32_t n;
  double first, step, level;
};

struct BAND_CASE {
  const char *what;
  std::string answers;
  std::vector<COMB> combs;
  std::string console; // with the questions off
};

std::string WARNING(const char *band, const char *required, const char *actual) {
  return std::string(" !!!! WARNING !!!!\r\n") + " Band" + band +
         ": required total power =" + required + " dB, actual =" + actual + " dB\r\n" +
         " Try making the spacing an integer divisor of the noise bandwidth\r\n";
}

// Required power = 10 log10(upper - lower) + spectrum level; actual power =
// 10 log10(n) + spectrum level + 10 log10(spacing).
const BAND_CASE BAND_CASES[] = {
    // 10 log10(900) + 30 = 59.54; 10 log10(90) + 40 = 59.54.
    {"100-1000 Hz at 30 dB", "1\n100\n1000\n30\n", {{90, 105, 10, 40}}, ""},
    // Exactly 30 Hz wide counts as narrow: 1 Hz spacing.
    {"1000-1030 Hz at 40 dB", "1\n1000\n1030\n40\n", {{30, 1000.5, 1, 40}}, ""},
    // 10 log10(31) + 40 = 54.91; 10 log10(3) + 50 = 54.77.
    {"1000-1031 Hz at 40 dB",
     "1\n1000\n1031\n40\n",
     {{3, 1005, 10, 50}},
     WARNING(" 1", "  54.91", "  54.77")},
    // 10 log10(35) + 20 = 35.44; 10 log10(3) + 30 = 34.77.
    {"100-135 Hz at 20 dB",
     "1\n100\n135\n20\n",
     {{3, 105, 10, 30}},
     WARNING(" 1", "  35.44", "  34.77")},
    // 10 log10(20.5) + 30 = 43.12; 10 log10(20) + 30 = 43.01.
    {"500-520.5 Hz at 30 dB",
     "1\n500\n520.5\n30\n",
     {{20, 500.5, 1, 30}},
     WARNING(" 1", "  43.12", "  43.01")},
    // 10 log10(25.5) - 10 log10(25) = 0.086, within the tolerance.
    {"500-525.5 Hz at 30 dB", "1\n500\n525.5\n30\n", {{25, 500.5, 1, 30}}, ""},
    {"limits asked again",
     "1\n19.9\n100\n100\n18001\n1000\n30\n",
     {{90, 105, 10, 40}},
     " Lowest Allowable Freq. is 20 Hz\r\n Highest allowable freq. is 18 kHz\r\n"},
    {"no band", "0\n", {}, ""},
    {"two bands",
     "2\n100\n1000\n30\n1000\n1030\n40\n",
     {{90, 105, 10, 40}, {30, 1000.5, 1, 40}},
     ""},
    // Half a hertz wide: no component, so the actual power is minus
    // infinity, shown as a field of dashes; 10 log10(0.5) + 30 = 26.99.
    {"band narrower than its spacing",
     "1\n1000\n1000.5\n30\n",
     {},
     WARNING(" 1", "  26.99", "-------")},
};

TEST(NoisebndTest, ReplacesEachBandByItsComb) {
  for (const BAND_CASE &c : BAND_CASES) {
    SCOPED_TRACE(c.what);
    test_list list;
    const dialogue_result r = run_entry(NOISEBND, c.answers, list);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, c.console);
    std::int32_t k = 0;
    for (const COMB &comb : c.combs) {
      for (std::int32_t j = 0; j < comb.n; ++j) {
        ++k;
        EXPECT_DOUBLE_EQ(list.freq[k], comb.first + j * comb.step) << "component " << k;
        EXPECT_NEAR(list.level[k], comb.level, 1e-9) << "component " << k;
      }
    }
    EXPECT_EQ(list.count, k);
  }
}

TEST(NoisebndTest, AppendsAfterWhatTheListHolds) {
  test_list list;
  list.count = 1;
  list.freq[1] = 440.0;
  run_entry(NOISEBND, "1\n1000\n1030\n40\n", list);
  EXPECT_EQ(list.count, 31);
  EXPECT_EQ(list.freq[1], 440.0);
  EXPECT_EQ(list.freq[2], 1000.5);
}

TEST(NoisebndTest, WritesQuestionsAndTheBandListingWhenAsked) {
  test_list list;
  const dialogue_result r = run_entry(NOISEBND, "1\n100\n1000\n30\n", list, false, true);
  EXPECT_EQ(r.console, " Enter no. of noise bands [max= 50] ? \r\n"
                       "\r\n"
                       "   1 Enter lower freq. limit of noise band [Hz] \r\n"
                       "   1 Enter upper freq. limit of noise band [Hz] \r\n"
                       "   1 Spectrum level of noise band [dB] ? \r\n"
                       " \r\n"
                       "   100.0  1000.0  |  10.0  59.5 [ 30.0 ]\r\n");

  // No band: the listing's template is still written, without items.
  const dialogue_result none = run_entry(NOISEBND, "0\n", list, false, true);
  EXPECT_EQ(none.console, " Enter no. of noise bands [max= 50] ? \r\n \r\n\r\n");
}

TEST(NoisebndTest, TooManyBandsEndTheRun) {
  test_list list;
  const dialogue_result r = run_entry(NOISEBND, "51\n", list);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, " more than max of 50 noise bands requested\r\n");
  EXPECT_EQ(list.count, 0);
}

TEST(NoisebndTest, SecondFullRangeBandOverflowsTheList) {
  // 20-18000 Hz gives 1798 components; the second band's 251st is the 2049th.
  test_list list;
  const dialogue_result r = run_entry(NOISEBND, "2\n20\n18000\n0\n20\n18000\n0\n", list);
  expect_overflow_stop(r);
  EXPECT_EQ(list.freq[1798], 25.0 + 1797 * 10.0);
  EXPECT_EQ(list.freq[1799], 25.0);
  EXPECT_EQ(list.freq[N_COMP], 25.0 + 249 * 10.0);
}

} // namespace
