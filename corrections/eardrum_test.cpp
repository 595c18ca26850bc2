#include "corrections/eardrum.hpp"

#include "recio/text.hpp"
#include "recio/units.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The table as the run sequence holds it: all entries 0 before the read.
struct thr_table {
  std::int32_t n = 0;
  THR_ARRAY freqs{};
  THR_ARRAY corrs{};
};

// The 40-character answer text naming a file of the temporary directory.
TEXT<40> name_of(const std::string &path) {
  EXPECT_LE(path.size(), 40U) << "temporary path too long for a file name answer: " << path;
  return MAKE_TEXT<40>(path);
}

// Writes the file, reads it through READ_THR inside a dialogue and hands
// back the dialogue's result, and READ_THR's in `failure` when given.
dialogue_result READ_FIXTURE(const temp_dir &dir, std::string_view bytes, thr_table &table,
                             TEXT<40> &name, THR_FAILURE *failure = nullptr) {
  const std::string path = dir.file("thr.dat");
  write_bytes(path, bytes);
  name = name_of(path);
  return run_dialogue("", [&] {
    const THR_FAILURE bad = READ_THR(table.n, table.freqs, table.corrs, name);
    if (failure) *failure = bad;
  });
}

constexpr std::string_view FOUR_POINTS = "4\r\n125 250 500 1000\r\n0 1 3 6\r\n";

TEST(ReadThr, CountCommaAndTextThenValues) {
  temp_dir dir;
  thr_table t;
  TEXT<40> name{};
  const auto r =
      READ_FIXTURE(dir, "5, points follow\r\n125 250 500 1000 2000\r\n0,1,3,6,4.5\r\n", t, name);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.console, "");
  EXPECT_FALSE(IS_OPEN(CORR_FILE));
  ASSERT_EQ(t.n, 5);
  const double freqs[] = {125, 250, 500, 1000, 2000};
  const double corrs[] = {0, 1, 3, 6, 4.5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.freqs[i + 1], freqs[i]);
    EXPECT_EQ(t.corrs[i + 1], corrs[i]);
  }
  EXPECT_EQ(t.freqs[6], 0.0);
}

TEST(ReadThr, ValuesOverSeveralLinesWithExtrasSkipped) {
  temp_dir dir;
  thr_table t;
  TEXT<40> name{};
  // Three frequencies over two lines; 1000 after the third is skipped, so
  // the corrections start on the line after it.
  const auto r = READ_FIXTURE(dir, "3\r\n125 250\r\n500 1000\r\n0 1\r\n3 9\r\n", t, name);
  EXPECT_FALSE(r.stopped);
  ASSERT_EQ(t.n, 3);
  EXPECT_EQ(t.freqs[3], 500.0);
  EXPECT_EQ(t.freqs[4], 0.0);
  EXPECT_EQ(t.corrs[1], 0.0);
  EXPECT_EQ(t.corrs[2], 1.0);
  EXPECT_EQ(t.corrs[3], 3.0);
  EXPECT_EQ(t.corrs[4], 0.0);
}

// A file of `count` points: frequencies 1..count, corrections their negatives.
std::string points_file(int count) {
  std::string s = std::to_string(count) + "\r\n";
  for (const char *sign : {"", "-"}) {
    for (int i = 1; i <= count; ++i) {
      s += sign;
      s += std::to_string(i);
      s += i % 10 == 0 ? "\r\n" : " ";
    }
  }
  return s;
}

TEST(ReadThr, HundredPointsAccepted) {
  temp_dir dir;
  thr_table t;
  TEXT<40> name{};
  const auto r = READ_FIXTURE(dir, points_file(100), t, name);
  EXPECT_FALSE(r.stopped);
  ASSERT_EQ(t.n, 100);
  EXPECT_EQ(t.freqs[100], 100.0);
  EXPECT_EQ(t.corrs[1], -1.0);
  EXPECT_EQ(t.corrs[100], -100.0);
}

// Counts the reader refuses: returned, nothing written, the file closed
// (the program's words for them: THRSTOP, control/).
TEST(ReadThr, CountsRefused) {
  struct test_case {
    std::string bytes;
    THR_FAILURE failure;
  };
  const test_case cases[] = {
      // The first ten characters "5 125 250 " read as 5125250.
      {"5 125 250 500 1000 2000\r\n0 1 3 6 4\r\n", THR_FAILURE::TOO_MANY},
      {points_file(101), THR_FAILURE::TOO_MANY},
      {"2\r\n125 250\r\n0 1\r\n", THR_FAILURE::TOO_FEW},
      {"0\r\n\r\n\r\n", THR_FAILURE::TOO_FEW},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    thr_table t;
    TEXT<40> name{};
    THR_FAILURE bad{};
    const auto r = READ_FIXTURE(dir, c.bytes, t, name, &bad);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(bad, c.failure) << c.bytes;
    EXPECT_FALSE(IS_OPEN(CORR_FILE));
    EXPECT_EQ(t.freqs[1], 0.0);
  }
}

TEST(ReadThr, CountCheckBounds) {
  EXPECT_EQ(THR_COUNT_CHECK(2), THR_FAILURE::TOO_FEW);
  EXPECT_EQ(THR_COUNT_CHECK(3), THR_FAILURE::NONE);
  EXPECT_EQ(THR_COUNT_CHECK(100), THR_FAILURE::NONE);
  EXPECT_EQ(THR_COUNT_CHECK(101), THR_FAILURE::TOO_MANY);
  EXPECT_EQ(THR_COUNT_CHECK(-5), THR_FAILURE::TOO_FEW);
}

TEST(ReadThr, FileEndingEarlyIsARunTimeFailure) {
  temp_dir dir;
  thr_table t;
  TEXT<40> name{};
  const auto r = READ_FIXTURE(dir, "5\r\n125 250\r\n", t, name);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, STATUS_FAILURE);
}

TEST(ReadThr, BlankOrMissingNameCannotBeOpened) {
  temp_dir dir;
  const TEXT<40> names[] = {MAKE_TEXT<40>(""), name_of(dir.file("none.dat"))};
  for (const auto &name : names) {
    thr_table t;
    THR_FAILURE bad{};
    const auto r = run_dialogue("", [&] { bad = READ_THR(t.n, t.freqs, t.corrs, name); });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(bad, THR_FAILURE::OPEN);
  }
}

TEST(ThrCorr, FourPointTable) {
  temp_dir dir;
  thr_table t;
  TEXT<40> name{};
  ASSERT_FALSE(READ_FIXTURE(dir, FOUR_POINTS, t, name).stopped);
  ASSERT_EQ(t.n, 4);
  // Lagrange weights by hand, e.g. at 200 Hz over 125, 250, 500 Hz:
  // (75)(-300)/((125)(-250)) = 0.72 on 1 dB and (75)(-50)/((375)(250)) = -0.04
  // on 3 dB give 0.6; at 750 Hz over 250, 500, 1000 Hz the weights -1/3, 1,
  // 1/3 give 14/3; at 20 Hz -1.6128 + 3(0.2576) = -0.84; at 2000 Hz
  // 8 - 3(14) + 6(7) = 8.
  const double cases[][2] = {{200.0, 0.6}, {750.0, 14.0 / 3.0}, {20.0, -0.84}, {2000.0, 8.0}};
  const auto at = [&](double f) {
    double corr = 0.0;
    EXPECT_FALSE(THR_CORR(f, t.n, t.freqs, t.corrs, corr)) << "f = " << f;
    return corr;
  };
  for (const auto &c : cases) EXPECT_NEAR(at(c[0]), c[1], 1e-12);
  EXPECT_EQ(at(1000.0), 6.0);
}

TEST(ThrCorr, EqualFrequenciesInTheWindowReturnTheFailure) {
  temp_dir dir;
  const std::string path = dir.file("thr.dat");
  write_bytes(path, "4\r\n125 250 250 1000\r\n0 1 3 6\r\n");
  const TEXT<40> name = name_of(path);
  thr_table t;
  // 200 Hz uses points 1 to 3, two of them at 250 Hz.
  POLINT_FAILURE bad{};
  const auto r = run_dialogue("", [&] {
    EXPECT_EQ(READ_THR(t.n, t.freqs, t.corrs, name), THR_FAILURE::NONE);
    double corr = 0.0;
    bad = THR_CORR(200.0, t.n, t.freqs, t.corrs, corr);
  });
  // Nothing written, no stop: the caller reports it.
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.console, "");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad.x, 200.0);
  EXPECT_EQ(bad.first, 250.0);
  EXPECT_EQ(bad.second, 250.0);
}

} // namespace
