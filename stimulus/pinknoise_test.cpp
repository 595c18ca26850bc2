/*
 * Runs the pink-noise dialogue on prepared answers and compares the component list and the exact
 * console text with expected values. A table covers the slope, the choice of spacing and the
 * answers that are asked for again. Separate tests turn on the report or the questions, or start
 * from a list that already has entries. Each run gets its own list, whose entries count from 1.
 */
#include "stimulus/dialogues.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The answers are read in order: the reference frequency, where an empty line reads as 0 and
// selects 1000 Hz, then the level there, then pairs of limits until one pair is accepted.
struct PINK_CASE {
  const char *what;
  std::string answers;
  // With n at 0 the frequencies and levels below are not compared.
  std::int32_t n;
  double first, step;
  double first_level, last_level; // to two decimals
  std::string console;            // with the questions and the report off
};

// Refusals are written even with the questions off. A pair failing both limits gets this line
// alone, so 10,20000 and then 100,20000 give LOWEST followed by HIGHEST.
const std::string LOWEST = " Lowest Allowable Freq. is 20 Hz\r\n";
const std::string HIGHEST = " Highest allowable freq. is 18000 Hz\r\n";
const std::string NEED_TWO = "!! need 2 frequencies separated by a comma !!\r\n";

// Level = spectrum level + 10 log10(spacing) - 10 log10(f / reference).
const PINK_CASE PINK_CASES[] = {
    // 40 - 10 log10(0.105) = 49.79; 40 - 10 log10(9.995) = 30.00.
    {"100-10000 Hz", "\n30\n100,10000\n", 990, 105, 10, 49.79, 30.00, ""},
    // Exactly 30 Hz wide is not narrow here: 40 - 10 log10(1.005) = 39.98,
    // 40 - 10 log10(1.025) = 39.89.
    {"1000-1030 Hz", "\n30\n1000,1030\n", 3, 1005, 10, 39.98, 39.89, ""},
    // 30 - 10 log10(1.0005) = 30.00; 30 - 10 log10(1.0285) = 29.88.
    {"1000-1029 Hz", "\n30\n1000,1029\n", 29, 1000.5, 1, 30.00, 29.88, ""},
    // 30 - 10 log10(25 / 500) = 43.01; 30 - 10 log10(17995 / 500) = 14.44.
    {"20-18000 Hz re 500 Hz", "500\n20\n20,18000\n", 1798, 25, 10, 43.01, 14.44, ""},
    {"one limit only", "\n30\n100\n100,10000\n", 990, 105, 10, 49.79, 30.00, NEED_TWO},
    // Read by columns: 100200 in the first field, nothing in the second.
    {"blank instead of comma", "\n30\n100 200\n100,10000\n", 990, 105, 10, 49.79, 30.00, NEED_TWO},
    {"limits out of range", "\n30\n10,20000\n100,20000\n100,10000\n", 990, 105, 10, 49.79, 30.00,
     LOWEST + HIGHEST},
    {"negative reference asked again", "-500\n\n30\n100,10000\n", 990, 105, 10, 49.79, 30.00,
     " The reference frequency must be positive\r\n"},
    {"upper below lower", "\n30\n1000,500\n", 0, 0, 0, 0, 0, ""},
    {"narrower than 1 Hz", "\n30\n1000,1000.5\n", 0, 0, 0, 0, 0, ""},
};

TEST(PinknoisTest, FollowsThePinkSlope) {
  for (const PINK_CASE &c : PINK_CASES) {
    SCOPED_TRACE(c.what);
    test_list list;
    const dialogue_result r = run_entry(PINKNOIS, c.answers, list);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, c.console);
    // A wrong count ends the test here, because the checks below index the list up to c.n.
    ASSERT_EQ(list.count, c.n);
    for (std::int32_t k = 1; k <= c.n; ++k)
      EXPECT_DOUBLE_EQ(list.freq[k], c.first + (k - 1) * c.step) << "component " << k;
    if (c.n > 0) {
      EXPECT_NEAR(list.level[1], c.first_level, 0.005);
      EXPECT_NEAR(list.level[c.n], c.last_level, 0.005);
      // Levels fall steadily with frequency.
      for (std::int32_t k = 2; k <= c.n; ++k) EXPECT_LT(list.level[k], list.level[k - 1]);
    }
  }
}

// With the report on and the questions off, the report line is the whole console text.
TEST(PinknoisTest, ReportsTheOverallLevel) {
  // 100-10000 Hz: 10 log10(1e7 * sum of 1/f over 105, 115, ..., 9995 Hz),
  // the sum being close to ln(100) / 10, gives 66.6.  With no component the
  // level is minus infinity, a field of dashes.
  const struct {
    // For 20 dB at 500 Hz over 20 to 18000 Hz, the level is close to 20 + 10 log10(500 * ln(900))
    // = 55.3.
    std::string answers, line;
  } cases[] = {
      {"\n30\n100,10000\n", " Pink noise overall level =    66.6\r\n"},
      {"500\n20\n20,18000\n", " Pink noise overall level =    55.3\r\n"},
      {"\n30\n1000,500\n", " Pink noise overall level = -------\r\n"},
  };
  for (const auto &c : cases) {
    test_list list;
    EXPECT_EQ(run_entry(PINKNOIS, c.answers, list, true, false).console, c.line);
  }
}

TEST(PinknoisTest, EchoesTheLimitsBeforeCheckingThem) {
  test_list list;
  const dialogue_result r = run_entry(PINKNOIS, "\n30\n10,20000\n100,10000\n", list, false, true);
  const std::string limits = " Enter lower and upper freq limits of noise in Hz, separated by a "
                             "comma\r\n (within the range 20 - 18000 Hz)\r\n";
  // The refused pair is echoed before its refusal, and only the limits are asked for again, not
  // the reference or its level.
  EXPECT_EQ(r.console,
            " Enter the freq at which the noise spectrum level is specified [Hz, default 1000] \r\n"
            " Enter the spectrum level of the pink noise in dB at  1000. Hz\r\n" +
                limits + "   30.0 dB @   1000.0 Hz.  From     10.0 to  20000.0 Hz\r\n" + LOWEST +
                limits + "   30.0 dB @   1000.0 Hz.  From    100.0 to  10000.0 Hz\r\n");
  EXPECT_EQ(list.count, 990);
}

// The two entries already counted stay in front, so the three components of a band 30 Hz wide
// become entries 3 to 5.
TEST(PinknoisTest, AppendsAfterWhatTheListHolds) {
  test_list list;
  list.count = 2;
  run_entry(PINKNOIS, "\n30\n1000,1030\n", list);
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.freq[3], 1005.0);
}

} // namespace
