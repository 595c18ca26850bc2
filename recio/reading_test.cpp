#include "recio/record.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts one record under a template; returns the error number (0 = read).
template <class... VARS>
int convert(std::string_view record, std::string_view tmpl, VARS &...vars) {
  const std::array<VAR, sizeof...(VARS)> list{MAKE_VAR(vars)...};
  return CONVERT_RECORD(record, tmpl, list);
}

struct REAL_CASE {
  const char *record;
  const char *tmpl;
  int error;
  double value;
};

TEST(AnswerReading, RealFields) {
  const REAL_CASE cases[] = {
      {"", "(F9.0)", 0, 0.0},
      {"1e3", "(F9.0)", 0, 1000.0},
      {"2.5", "(F9.0)", 0, 2.5},
      {"1,5", "(F9.0)", 0, 1.0},
      {"5-2", "(F9.0)", 0, 0.05},
      {".", "(F9.0)", 0, 0.0},
      {"abc", "(F9.0)", 2519, 0.0},
      {"1.2.3", "(F9.0)", 2519, 0.0},
      {"1e", "(F9.0)", 2519, 0.0},
      {"1e+", "(F9.0)", 2519, 0.0},
      {"-1.5D2", "(F9.0)", 0, -150.0},
      {"1 e 2", "(F9.0)", 0, 100.0},
      {"\t60", "(F9.0)", 0, 60.0},
      {"+5", "(F9.0)", 0, 5.0},
      {"  1 0 0", "(F7.0)", 0, 100.0},
      // Only the first field's width is read: the rest of the line is ignored.
      {"123456789xyz", "(F9.0)", 0, 123456789.0},
      {"1e999", "(F9.0)", 0, std::numeric_limits<double>::infinity()},
      {"1e-999", "(F9.0)", 0, 0.0},
  };
  for (const auto &c : cases) {
    double v = -7;
    EXPECT_EQ(convert(c.record, c.tmpl, v), c.error) << c.record;
    if (c.error == 0) {
      EXPECT_EQ(v, c.value) << c.record;
    }
  }
}

TEST(AnswerReading, EighteenSignificantDigits) {
  double v = 0;
  // The midpoint between 1 and the next double is 1 + 2^-53 =
  // 1.000000000000000111022302462515654042...; the text below lies just above
  // it, but cut to 18 significant digits (1.00000000000000011) it lies below,
  // so it reads as 1.
  ASSERT_EQ(CONVERT_REAL("1.000000000000000111022302462515655", v), 0);
  EXPECT_EQ(v, 1.0);
  ASSERT_EQ(CONVERT_REAL("12345678901234567890000", v), 0);
  EXPECT_EQ(v, 1.2345678901234567e22);
}

// A text longer than a record, which no record of the input can hold, fails
// as an over-long line does; one that fills a whole record is read.
TEST(AnswerReading, OverlongTextsFailAsAnOverlongLine) {
  const std::string full = std::string(1022, '0') + "25"; // 1024 characters
  const std::string over = "0" + full;                    // 1025
  const std::string digits(3000, '9');
  double v = -1;
  EXPECT_EQ(CONVERT_REAL(full, v), 0);
  EXPECT_EQ(v, 25.0);
  EXPECT_EQ(CONVERT_REAL(over, v), 3024);
  EXPECT_EQ(CONVERT_REAL(digits, v), 3024);

  v = -1;
  EXPECT_EQ(convert(full, "(F1024.0)", v), 0);
  EXPECT_EQ(v, 25.0);
  EXPECT_EQ(convert(over, "(F9.0)", v), 3024);
  EXPECT_EQ(convert(digits, "(F4096.0)", v), 3024);
  // A template beyond the walk's bounds is refused like one that does not
  // parse.
  EXPECT_EQ(convert("1", "(F1025.0)", v), 2519);
  EXPECT_EQ(convert("1", "(4096(4096(4096(4096('x')))),F9.0)", v), 2519);
}

TEST(AnswerReading, SeveralFieldsAndCommas) {
  double a = -1, b = -1, c = -1;
  EXPECT_EQ(convert("100,1000,100", "(3F10.0)", a, b, c), 0);
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 1000);
  EXPECT_EQ(c, 100);
  EXPECT_EQ(convert("100,1000", "(3F10.0)", a, b, c), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(convert("1 2 3", "(3F10.0)", a, b, c), 0);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(convert("       100      1000       100", "(3F10.0)", a, b, c), 0);
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 1000);
  EXPECT_EQ(c, 100);
  double lo = -1, hi = -1;
  EXPECT_EQ(convert("5 7", "(2F8.0)", lo, hi), 0);
  EXPECT_EQ(lo, 57);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(convert("5,7", "(2F8.0)", lo, hi), 0);
  EXPECT_EQ(hi, 7);
  EXPECT_EQ(convert("20,18000", "(2F8.0)", lo, hi), 0);
  EXPECT_EQ(lo, 20);
  EXPECT_EQ(hi, 18000);
}

TEST(AnswerReading, IntegerFields) {
  struct {
    const char *record;
    int error;
    std::int32_t value;
  } cases[] = {
      {"", 0, 0},   {"1 2", 0, 12}, {"12.0", 2514, 0}, {"- 5", 2514, 0},    {"-5", 0, -5},
      {"+7", 0, 7}, {"-", 2514, 0}, {"x", 2514, 0},    {"99999", 0, 99999}, {"3,9", 0, 3},
  };
  for (const auto &c : cases) {
    std::int32_t v = -99;
    EXPECT_EQ(convert(c.record, "(I5)", v), c.error) << c.record;
    if (c.error == 0) {
      EXPECT_EQ(v, c.value) << c.record;
    }
  }
  std::int32_t v = 0;
  EXPECT_EQ(convert("2147483647", "(I10)", v), 0);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(convert("-2147483649", "(I11)", v), 2531);
  EXPECT_EQ(convert("2147483648", "(I10)", v), 2531);
  EXPECT_EQ(convert("5 125 250 500 1000 2000", "(I10)", v), 0);
  EXPECT_EQ(v, 5125250);
  EXPECT_EQ(convert("5, other text", "(I10)", v), 0);
  EXPECT_EQ(v, 5);
}

TEST(AnswerReading, TextFields) {
  TEXT<1> one{};
  EXPECT_EQ(convert("yes", "(A)", one), 0);
  EXPECT_EQ(one[0], 'y');
  EXPECT_EQ(convert("", "(A)", one), 0);
  EXPECT_EQ(one[0], ' ');
  TEXT<40> name{};
  const std::string fifty(50, 'n');
  EXPECT_EQ(convert(fifty, "(A)", name), 0);
  EXPECT_EQ(VIEW(name), fifty.substr(0, 40));
  EXPECT_EQ(convert(" a,b'\tc", "(A)", name), 0);
  EXPECT_EQ(TRIMMED(name), " a,b'\tc");
}

// Reads answers from a stream in memory and reports the values or the stop.
TEST(AnswerReading, RecordsAndTheEndOfInput) {
  double x = 0;
  std::int32_t n = 0;
  // CR LF, a lone LF and a CR that is not part of a pair.
  auto r = run_dialogue("1\r\n2\n3\r4\r\n", [&] {
    READ(ANSWERS_IN, "(F9.0)", x);
    EXPECT_EQ(x, 1);
    READ(ANSWERS_IN, "(F9.0)", x);
    EXPECT_EQ(x, 2);
    TEXT<3> t{};
    READ(ANSWERS_IN, "(A)", t);
    EXPECT_EQ(VIEW(t), "3\r4");
    READ(ANSWERS_IN, "(I5)", n); // past the end
  });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("  Error number -1\r\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.rfind("\r\nError at line ", 0), 0u) << r.console;

  struct {
    std::string input;
    int error;
  } failures[] = {
      {"12", 3023},                            // last line without its terminator
      {std::string(1025, '1') + "\r\n", 3024}, // over 1024 characters
      {"\x1a\r\n5\r\n", -1},                   // Ctrl-Z ends the input
      {"", -1},                                // nothing at all
      {"abc\r\n", 2519},                       // not a number
  };
  for (const auto &f : failures) {
    r = run_dialogue(f.input, [&] { READ(ANSWERS_IN, "(F9.0)", x); });
    EXPECT_EQ(r.status, 255) << f.input;
    EXPECT_NE(r.console.find("Error number " + std::to_string(f.error) + "\r\n"), std::string::npos)
        << r.console;
  }
  // 1024 characters are still one record.
  r = run_dialogue(std::string(1024, ' ') + "\r\n", [&] { READ(ANSWERS_IN, "(F9.0)", x); });
  EXPECT_FALSE(r.stopped) << r.console;
}

TEST(AnswerReading, FreeForm) {
  std::array<double, 3> v{-1, -1, -1};
  auto r = run_dialogue("1 2\n3 4\n5\n", [&] {
    READ_LIST(ANSWERS_IN, v);
    EXPECT_EQ(v, (std::array<double, 3>{1, 2, 3}));
    std::array<double, 1> next{0};
    READ_LIST(ANSWERS_IN, next); // begins with the line after 3 4
    EXPECT_EQ(next[0], 5);
  });
  EXPECT_FALSE(r.stopped) << r.console;

  struct {
    const char *input;
    std::array<double, 4> expect;
  } cases[] = {
      {"1,2,3,4\n", {1, 2, 3, 4}},
      {"1 , 2\t3,4\n", {1, 2, 3, 4}},
      {"1,,3,4\n", {1, -1, 3, 4}}, // null value keeps the old value
      {",2,3,4\n", {-1, 2, 3, 4}}, // comma first in the read
      {"3*0.5,9\n", {0.5, 0.5, 0.5, 9}},
      {"2*,3,4\n", {-1, -1, 3, 4}},   // r* followed by a separator: nulls
      {"1 2/ 7 8\n", {1, 2, -1, -1}}, // slash ends the read
      {"1\n\n2\n3,\n4 99\n", {1, 2, 3, 4}},
      {"1e2 -5 2.5 +3\n", {100, -5, 2.5, 3}},
  };
  for (const auto &c : cases) {
    std::array<double, 4> got{-1, -1, -1, -1};
    r = run_dialogue(c.input, [&] { READ_LIST(ANSWERS_IN, got); });
    EXPECT_FALSE(r.stopped) << c.input << r.console;
    EXPECT_EQ(got, c.expect) << c.input;
  }
  for (const char *bad : {"1 x 3 4\n", "1 2\n", "*5 1 2 3\n"}) {
    std::array<double, 4> got{};
    r = run_dialogue(bad, [&] { READ_LIST(ANSWERS_IN, got); });
    EXPECT_EQ(r.status, 255) << bad;
  }
  // A read of no values still uses one line.
  r = run_dialogue("ignored\n7\n", [&] {
    READ_LIST(ANSWERS_IN, std::span<double>());
    std::array<double, 1> one{0};
    READ_LIST(ANSWERS_IN, one);
    EXPECT_EQ(one[0], 7);
  });
  EXPECT_FALSE(r.stopped);
}

} // namespace
