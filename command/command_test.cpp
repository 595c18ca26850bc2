// The commands' shared texts and temporary names: escapes and cuts by
// hand, and temporary names that fit where the final name fits.
#include "command/command.hpp"

#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct TEXT_CASE {
  const char *name;
  std::string text;
  std::string shown; // as shown()
  std::string line;  // as one_line()
};

const std::string LONG(300, 'a');

const TEXT_CASE TEXT_CASES[] = {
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
    // 200 bytes shown, then the mark.
    {"Long", LONG, LONG.substr(0, 200) + "...", LONG},
};

void PrintTo(const TEXT_CASE &c, std::ostream *os) {
  *os << c.name;
}

struct Texts : ::testing::TestWithParam<TEXT_CASE> {};

TEST_P(Texts, EscapedAndCut) {
  const TEXT_CASE &c = GetParam();
  EXPECT_EQ(command::shown(c.text), c.shown);
  EXPECT_EQ(command::one_line(c.text), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, Texts, ::testing::ValuesIn(TEXT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Texts, QuotedIsCutAfterEightyBytes) {
  EXPECT_EQ(command::quoted("60,5"), "'60,5'");
  const std::string q(1, '\'');
  EXPECT_EQ(command::quoted(std::string(81, 'x')), q + std::string(80, 'x') + "...'");
  EXPECT_EQ(command::quoted(std::string(80, 'x')), q + std::string(80, 'x') + q);
  // A cut never splits a character: 79 bytes, then a two-byte one.
  EXPECT_EQ(command::quoted(std::string(79, 'x') + "\xc3\xa9" + "y"),
            q + std::string(79, 'x') + "\xc3\xa9...'");
}

TEST(Texts, OneLineCutsAWholeMessage) {
  const std::string m(3000, 'm');
  EXPECT_EQ(command::one_line(m), m.substr(0, 2000) + "...");
}

struct NAME_CASE {
  const char *name;
  std::string target;
  std::size_t name_max;
  std::string temporary;
};

const NAME_CASE NAME_CASES[] = {
    {"Plain", "out.csv", 255, ".out.csv.XXXXXX"},
    {"InAFolder", "a/b/out.csv", 255, "a/b/.out.csv.XXXXXX"},
    {"AtTheRoot", "/out.csv", 255, "/.out.csv.XXXXXX"},
    // 247 bytes + 8 fit in 255; 248 are cut to 247.
    {"JustFits", std::string(247, 'n'), 255, "." + std::string(247, 'n') + ".XXXXXX"},
    {"CutToFit", "d/" + std::string(255, 'n'), 255, "d/." + std::string(247, 'n') + ".XXXXXX"},
    // The cut falls inside a two-byte character, which goes whole.
    {"CutBeforeACharacter", std::string(246, 'n') + "\xc3\xa9" + "zz", 255,
     "." + std::string(246, 'n') + ".XXXXXX"},
};

void PrintTo(const NAME_CASE &c, std::ostream *os) {
  *os << c.name;
}

struct TemporaryNames : ::testing::TestWithParam<NAME_CASE> {};

TEST_P(TemporaryNames, FitWhereTheFinalNameFits) {
  const NAME_CASE &c = GetParam();
  const std::string t = command::temporary_name(c.target, c.name_max);
  EXPECT_EQ(t, c.temporary);
  EXPECT_LE(t.size() - (t.rfind('/') == std::string::npos ? 0 : t.rfind('/') + 1), c.name_max);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemporaryNames, ::testing::ValuesIn(NAME_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An input named as the output is refused only when it is a regular file,
// the one kind that writing it destroys; a device given as both (a
// terminal, /dev/null) is read and written.
TEST(InputAsOutput, RefusedForTheSameRegularFileOnly) {
  TEMP_DIR dir;
  WRITE_FILE(dir.file("c.csv"), "x");
  WRITE_FILE(dir.file("other.csv"), "y");
  ASSERT_EQ(::symlink("c.csv", dir.file("link").c_str()), 0);
  const std::string c = dir.file("c.csv");
  const std::string inputs[] = {dir.file("other.csv"), c};
  EXPECT_THROW(command::refuse_input_as_output(c, inputs), command::failure);
  EXPECT_THROW(command::refuse_input_as_output(dir.file("link"), inputs), command::failure);
  EXPECT_NO_THROW(command::refuse_input_as_output(dir.file("new.csv"), inputs));
  const std::string devices[] = {"/dev/null"};
  EXPECT_NO_THROW(command::refuse_input_as_output("/dev/null", devices));
  try {
    command::refuse_input_as_output(dir.file("link"), inputs);
  } catch (const command::failure &f) {
    EXPECT_EQ(f.status, command::STATUS_USAGE);
    EXPECT_EQ(f.message, dir.file("link") + ": the output is the same file as the input " + c +
                             ", which writing it would destroy");
  }
}

} // namespace
