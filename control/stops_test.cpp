// The interactive program's records for the failures the model returns.
#include "control/runseq.hpp"
#include "recio/units.hpp"
#include "tests/support/capture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string TAIL = " dB, outside -1000 to 1000 dB: stopping ...\r\n";
constexpr double INF = std::numeric_limits<double>::infinity();

// LEVSTOP does not check the range itself: it prints whatever level it is handed, then stops with
// status 0. The first number of each failure does not reach the message.
TEST(LevelStop, TheComponentIsNamedAndTheRunStops) {
  struct test_case {
    LEVEL_FAILURE bad;
    std::string message;
  };
  // Both fields keep one decimal, F8.1 for the frequency and F10.1 for the level. The next double
  // above 1000 is therefore shown as 1000.0, the limit itself, although it lies outside. A level
  // that cannot be shown in digits fills its ten places with one sign: plus or minus for the
  // infinities, a question mark for not a number, an asterisk for a number too wide.
  const std::vector<test_case> cases = {
      {{1, 1000.0, std::nextafter(1000.0, INF)},
       "The component at  1000.0 Hz has the level     1000.0" + TAIL},
      {{1, 1000.0, std::nextafter(-1000.0, -INF)},
       "The component at  1000.0 Hz has the level    -1000.0" + TAIL},
      {{1, 20.0, INF}, "The component at    20.0 Hz has the level ++++++++++" + TAIL},
      {{1, 20.0, -INF}, "The component at    20.0 Hz has the level ----------" + TAIL},
      {{1, 20.0, std::nan("")}, "The component at    20.0 Hz has the level ??????????" + TAIL},
      // Too wide for the field.
      {{1, 18000.0, 1e308}, "The component at 18000.0 Hz has the level **********" + TAIL},
      {{2, 200.0, 1500.0}, "The component at   200.0 Hz has the level     1500.0" + TAIL},
  };
  for (const test_case &c : cases) {
    const auto r = run_dialogue("", [&] { LEVSTOP(c.bad); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, c.message);
    EXPECT_EQ(r.report, "");
  }
}

TEST(PolintStop, TheInterpolationsWordsAndTheRunStops) {
  // POLSTOP ignores its argument, so both tables must give the same words. The first record is the
  // single blank of 1x, ended by the slash.
  for (const CORR_TABLE table : {CORR_TABLE::EARDRUM, CORR_TABLE::MIDDLE_EAR}) {
    const CORR_FAILURE bad{POLINT_FAILURE{true, 200.0, 250.0, 250.0}, table};
    const auto r = run_dialogue("", [&] { POLSTOP(bad); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, STATUS_NORMAL);
    EXPECT_EQ(r.console, " \r\nThere is a problem in subroutine polint\r\n");
  }
}

TEST(ThrStop, TheFileIsNamedAndTheRunStops) {
  const TEXT<40> name = MAKE_TEXT<40>("hp.txt");
  // The A format writes all 40 characters of the name, so the 6 of hp.txt are followed by 34
  // blanks before the line end.
  const std::string padded = "hp.txt" + std::string(34, ' ');
  const struct {
    THR_FAILURE bad;
    std::string message;
  } cases[] = {
      {THR_FAILURE::OPEN, " error opening threshold correction file " + padded + "\r\n"},
      {THR_FAILURE::TOO_MANY, " more than 100 points in file " + padded + "\r\n"},
      {THR_FAILURE::TOO_FEW, " fewer than 3 points in file " + padded + "\r\n"},
  };
  for (const auto &c : cases) {
    const auto r = run_dialogue("", [&] { THRSTOP(c.bad, name); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, STATUS_NORMAL);
    EXPECT_EQ(r.console, c.message);
    EXPECT_EQ(r.report, "");
  }
}

} // namespace
