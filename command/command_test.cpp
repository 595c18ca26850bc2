// The commands' temporary names: they fit where the final name fits.
#include "command/command.hpp"

#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct name_case {
  const char *name;
  std::string target;
  std::size_t name_max;
  std::string temporary;
};

const name_case NAME_CASES[] = {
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

void PrintTo(const name_case &c, std::ostream *os) {
  *os << c.name;
}

struct TemporaryNames : ::testing::TestWithParam<name_case> {};

TEST_P(TemporaryNames, FitWhereTheFinalNameFits) {
  const name_case &c = GetParam();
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
  temp_dir dir;
  write_bytes(dir.file("c.csv"), "x");
  write_bytes(dir.file("other.csv"), "y");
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
