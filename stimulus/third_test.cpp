#include "stimulus/dialogues.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// 26 level answers: -100 (left out) except `band`, which gets `level`.
std::string one_band(int band, const char *level) {
  std::string answers;
  for (int i = 1; i <= 26; ++i) answers += (i == band ? std::string(level) : "-100") + "\n";
  return answers;
}

struct THIRD_CASE {
  const char *what;
  std::string answers;
  std::int32_t n;
  double first, step, level; // frequencies to 0.0005 Hz, levels to 0.005 dB
};

// Band i has edges 62.5 / sqrt(2) * 2^((i - 1) / 3) and 2^(1/3) times that.
// Band 14: 890.8987 to 1122.4620 Hz, 20 slices of 231.5633 / 20 = 11.57817 Hz
// from 896.688 Hz, each component 60 - 10 log10(20) = 46.99 dB.  Band 2:
// 55.68117 to 70.15388 Hz, 10 slices of 1.447271 Hz from 56.405 Hz to
// 69.430 Hz, each 50 - 10 = 40.00 dB.
const THIRD_CASE THIRD_CASES[] = {
    {"band 14 at 60 dB", one_band(14, "60"), 20, 896.688, 11.57817, 46.99},
    {"band 2 at 50 dB", one_band(2, "50"), 10, 56.405, 1.447271, 40.00},
    // A blank answer is a 0 dB band.
    {"band 2 blank", one_band(2, ""), 10, 56.405, 1.447271, -10.00},
    // -99.99999 lies just above the single-precision threshold.
    {"band 2 at -99.99999", one_band(2, "-99.99999"), 10, 56.405, 1.447271, -110.00},
    {"band 2 at -99.999995", one_band(2, "-99.999995"), 0, 0, 0, 0},
    {"all left out", one_band(0, ""), 0, 0, 0, 0},
};

TEST(ThirdTest, SpreadsEachBandOverEqualSlices) {
  for (const THIRD_CASE &c : THIRD_CASES) {
    SCOPED_TRACE(c.what);
    test_list list;
    const dialogue_result r = run_entry(THIRD, c.answers, list);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
    ASSERT_EQ(list.count, c.n);
    for (std::int32_t k = 1; k <= c.n; ++k) {
      EXPECT_NEAR(list.freq[k], c.first + (k - 1) * c.step, 0.0005) << "component " << k;
      EXPECT_NEAR(list.level[k], c.level, 0.005) << "component " << k;
    }
  }
}

TEST(ThirdTest, AllBandsTogetherGive420Components) {
  std::string answers;
  for (int i = 1; i <= 26; ++i) answers += "40\n";
  test_list list;
  run_entry(THIRD, answers, list);
  ASSERT_EQ(list.count, 10 * 10 + 16 * 20);
  // Ascending already; lowest half a slice above 44.194 Hz.
  for (std::int32_t k = 2; k <= list.count; ++k) EXPECT_GT(list.freq[k], list.freq[k - 1]);
  EXPECT_NEAR(list.freq[1], 44.8, 0.05);
  EXPECT_NEAR(list.level[1], 30.0, 1e-9);
  EXPECT_NEAR(list.level[list.count], 40.0 - 13.0103, 0.0001);
}

TEST(ThirdTest, AsksForEveryBandWhenAsked) {
  test_list list;
  const dialogue_result r = run_entry(THIRD, one_band(14, "60"), list, false, true);
  const std::string head = " These 26 1/3 octaves include centre frequencies\r\n"
                           " 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8 & 16 kHz\r\n"
                           "  1: total level (dB) in 1/3  octave centred at    49.6 Hz ?\r\n"
                           "  2: total level (dB) in 1/3  octave centred at    62.5 Hz ?\r\n";
  EXPECT_EQ(r.console.substr(0, head.size()), head);
  EXPECT_EQ(count_occurrences(r.console, ": total level (dB) in 1/3  octave centred at "), 26);
  EXPECT_EQ(
      count_occurrences(r.console, " 14: total level (dB) in 1/3  octave centred at  1000.0 Hz ?"),
      1);
  const std::string tail = " 26: total level (dB) in 1/3  octave centred at 16000.0 Hz ?\r\n \r\n";
  ASSERT_GE(r.console.size(), tail.size());
  EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
  EXPECT_EQ(list.count, 20);
}

} // namespace
