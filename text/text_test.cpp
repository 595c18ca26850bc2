// The text of numbers and names: escapes and cuts by hand, numbers against
// their decimal values.
#include "sonabrik/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct text_case {
  const char *name;
  std::string text;
  std::string shown; // as shown()
  std::string line;  // as one_line()
};

const std::string LONG(300, 'a');

const text_case TEXT_CASES[] = {
    {"Plain", "c.csv", "c.csv", "c.csv"},
    {"Newline", "a\nb", "a\\nb", "a\\nb"},
    {"TabAndReturn", "a\tb\r", "a\\tb\\r", "a\\tb\\r"},
    {"Escape", "\x1b[31m", "\\x1b[31m", "\\x1b[31m"},
    {"Delete", "a\x7f", "a\\x7f", "a\\x7f"},
    // A backslash is doubled in a name, so that \n in a name is not taken
    // for a newline; a whole message keeps it.
    {"Backslash", "a\\n", "a\\\\n", "a\\n"},
    {"ValidUtf8", "caf\xc3\xa9 \xe2\x88\x92", "caf\xc3\xa9 \xe2\x88\x92",
     "caf\xc3\xa9 \xe2\x88\x92"},
    {"LoneContinuationByte", "a\x80z", "a\\x80z", "a\\x80z"},
    {"Latin1", "caf\xe9", "caf\\xe9", "caf\\xe9"},
    {"Overlong", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"CutSequence", "\xe2\x88", "\\xe2\\x88", "\\xe2\\x88"},
    // U+009B, the one-byte CSI of a terminal.
    {"C1Control",
     "a\xc2\x9b"
     "2J",
     "a\\xc2\\x9b2J", "a\\xc2\\x9b2J"},
    // The bidirectional controls, which would show the rest of the line
    // reversed, escaped byte by byte as the C1 controls are: U+202E
    // (E2 80 AE), U+061C (D8 9C), U+200E, U+200F, U+202A to U+202D and
    // U+2066 to U+2069.  Their neighbours U+200D, U+202F and U+2065 are
    // shown.
    {"RightToLeftOverride", "a\xe2\x80\xaevsc.exe", "a\\xe2\\x80\\xaevsc.exe",
     "a\\xe2\\x80\\xaevsc.exe"},
    {"ArabicLetterMark", "\xd8\x9c", "\\xd8\\x9c", "\\xd8\\x9c"},
    {"Marks", "\xe2\x80\x8e\xe2\x80\x8f", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f",
     "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
    {"Embeddings", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
     "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad",
     "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
    {"Isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
     "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9",
     "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
    {"BidirectionalNeighbours", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5",
     "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5"},
    // 200 bytes shown, then the mark.
    {"Long", LONG, LONG.substr(0, 200) + "...", LONG},
};

void PrintTo(const text_case &c, std::ostream *os) {
  *os << c.name;
}

struct Texts : ::testing::TestWithParam<text_case> {};

TEST_P(Texts, EscapedAndCut) {
  const text_case &c = GetParam();
  EXPECT_EQ(sonabrik::shown(c.text), c.shown);
  EXPECT_EQ(sonabrik::one_line(c.text), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, Texts, ::testing::ValuesIn(TEXT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Texts, QuotedIsCutAfterEightyBytes) {
  EXPECT_EQ(sonabrik::quoted("60,5"), "'60,5'");
  const std::string q(1, '\'');
  EXPECT_EQ(sonabrik::quoted(std::string(81, 'x')), q + std::string(80, 'x') + "...'");
  EXPECT_EQ(sonabrik::quoted(std::string(80, 'x')), q + std::string(80, 'x') + q);
  // A cut never splits a character: 79 bytes, then a two-byte one.
  EXPECT_EQ(sonabrik::quoted(std::string(79, 'x') + "\xc3\xa9" + "y"),
            q + std::string(79, 'x') + "\xc3\xa9...'");
}

TEST(Texts, OneLineCutsAWholeMessage) {
  const std::string m(3000, 'm');
  EXPECT_EQ(sonabrik::one_line(m), m.substr(0, 2000) + "...");
}

TEST(Numbers, ShortestTextReadsBack) {
  // The shortest decimal that reads back as the double nearest it.
  EXPECT_EQ(sonabrik::shortest_text(0.1), "0.1");
  EXPECT_EQ(sonabrik::shortest_text(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(sonabrik::shortest_text(-0.0), "-0");
  EXPECT_EQ(sonabrik::shortest_text(1e300), "1e+300");
  EXPECT_EQ(sonabrik::shortest_text(std::numeric_limits<double>::denorm_min()), "5e-324");
  std::string out = "x=";
  sonabrik::append_shortest_text(out, 2.5);
  EXPECT_EQ(out, "x=2.5");
}

TEST(Numbers, FixedTextHasItsDecimals) {
  EXPECT_EQ(sonabrik::fixed_text(59.145, 2), "59.15"); // 59.14500000000000312639
  EXPECT_EQ(sonabrik::fixed_text(0.125, 2), "0.12");   // exactly halfway: to even
  EXPECT_EQ(sonabrik::fixed_text(-1.5, 0), "-2");
  EXPECT_EQ(sonabrik::fixed_text(60.0, 3), "60.000");
  // A value whose fixed text does not fit the buffer: its shortest text.
  EXPECT_EQ(sonabrik::fixed_text(1e300, 200), "1e+300");
}

} // namespace

TEST(Counted, OneIsSingular) {
  EXPECT_EQ(sonabrik::counted(0, "level", "levels"), "0 levels");
  EXPECT_EQ(sonabrik::counted(1, "level", "levels"), "1 level");
  EXPECT_EQ(sonabrik::counted(2, "frequency", "frequencies"), "2 frequencies");
}

TEST(CsvField, QuotedWhereAReaderNeedsIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"1 kHz, 60 dB", "\"1 kHz, 60 dB\""},
      {"say \"a\"", "\"say \"\"a\"\"\""},
      {" lead", "\" lead\""},
      {"trail\t", "\"trail\t\""},
      {"two\nlines", "\"two\nlines\""},
      {"", ""},
  };
  for (const auto &[name, field] : cases) EXPECT_EQ(sonabrik::csv_field(name), field) << name;
}
