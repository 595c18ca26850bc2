#include "recio/record.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<std::string> records(std::string_view tmpl, std::vector<ITEM> items) {
  std::vector<std::string> out;
  const bool ok = FORMAT_ITEMS(
      tmpl, items,
      [](void *ctx, std::string_view r) {
        static_cast<std::vector<std::string> *>(ctx)->emplace_back(r);
      },
      &out);
  EXPECT_TRUE(ok) << tmpl;
  return out;
}

std::string one(std::string_view tmpl, ITEM item) {
  const auto r = records(tmpl, {item});
  EXPECT_EQ(r.size(), 1u) << tmpl;
  return r.empty() ? std::string() : r[0];
}

constexpr double INF = std::numeric_limits<double>::infinity();

struct FIELD_CASE {
  const char *tmpl;
  double value;
  const char *field;
};

// The example table of the fixed-point rule.
const FIELD_CASE REAL_CASES[] = {
    {"(F5.1)", 0.5, "  0.5"},
    {"(F5.1)", -0.5, " -0.5"},
    {"(F5.1)", 0.25, "  0.2"},
    {"(F5.1)", 0.35, "  0.3"},
    {"(F5.1)", 0.45, "  0.5"},
    {"(F5.1)", -0.04, "  0.0"},
    {"(F5.1)", -0.06, " -0.1"},
    {"(F5.1)", 999.96, "*****"},
    {"(F7.1)", 20.75, "   20.7"},
    {"(F7.2)", 0.125, "   0.12"},
    {"(F6.0)", 1000, " 1000."},
    {"(F6.0)", 2.5, "    2."},
    {"(F6.1)", 10000, "******"},
    {"(F10.1)", -INF, "----------"},
    {"(F10.1)", INF, "++++++++++"},
    {"(F10.1)", std::nan(""), "??????????"},
    {"(F5.1)", -0.0, "  0.0"},
    {"(F5.1)", 0.0, "  0.0"},
    // A carry that adds a digit in front, and one that overflows the field.
    {"(F6.1)", 99.96, " 100.0"},
    {"(F5.1)", 99.96, "100.0"},
    {"(F4.1)", -0.5, "-0.5"},
    {"(F3.1)", 0.5, "0.5"},
    {"(F2.1)", 0.5, ".5"},
    {"(F3.1)", -0.5, "-.5"},
    {"(F10.2)", 1e300, "**********"},
    {"(F10.1)", 1e-300, "       0.0"},
};

TEST(RecordTemplates, FixedPointFields) {
  for (const auto &c : REAL_CASES)
    EXPECT_EQ(one(c.tmpl, MAKE_ITEM(c.value)), c.field) << c.tmpl << " " << c.value;
}

TEST(RecordTemplates, IntegerFields) {
  EXPECT_EQ(one("(I2)", MAKE_ITEM(-10)), "**");
  EXPECT_EQ(one("(I5)", MAKE_ITEM(2048)), " 2048");
  EXPECT_EQ(one("(I3)", MAKE_ITEM(0)), "  0");
  EXPECT_EQ(one("(I4)", MAKE_ITEM(-12)), " -12");
  EXPECT_EQ(one("(i2)", MAKE_ITEM(50)), "50");
}

TEST(RecordTemplates, CharacterFields) {
  const std::string name40 = "-x" + std::string(38, 'n');
  EXPECT_EQ(one("(3x,a2,' is not an allowed option')", MAKE_ITEM(std::string_view(name40))),
            "   -x is not an allowed option");
  EXPECT_EQ(one("(a20)", MAKE_ITEM(std::string_view(name40))), name40.substr(0, 20));
  EXPECT_EQ(one("(a)", MAKE_ITEM(std::string_view(name40))), name40);
  EXPECT_EQ(one("(A6)", MAKE_ITEM(std::string_view("abc"))), "   abc");
}

TEST(RecordTemplates, LiteralsSlashesAndSkips) {
  EXPECT_EQ(records("(/,'INFO:')", {}), (std::vector<std::string>{"", "INFO:"}));
  EXPECT_EQ(records("('sonabrik -p -q < file.in',/)", {}),
            (std::vector<std::string>{"sonabrik -p -q < file.in", ""}));
  EXPECT_EQ(records("('-p (no print of ex patt), -q(no questions)',         ' and -I(info)')", {}),
            (std::vector<std::string>{"-p (no print of ex patt), -q(no questions) and -I(info)"}));
  EXPECT_EQ(records("('don''t')", {}), (std::vector<std::string>{"don't"}));
  // Literals after the last data item used are still written.
  EXPECT_EQ(one("('The lowest component is',F5.1,' Hz')", MAKE_ITEM(12.5)),
            "The lowest component is 12.5 Hz");
  EXPECT_EQ(one("(' !! frequency ',F6.1,' Hz is not there !!')", MAKE_ITEM(650.0)),
            " !! frequency  650.0 Hz is not there !!");
  EXPECT_EQ(one("(' !! frequency ',F6.1,' Hz is not there !!')", MAKE_ITEM(10000.0)),
            " !! frequency ****** Hz is not there !!");
  EXPECT_EQ(one("(5X,2F10.2)", MAKE_ITEM(1000.0)), "        1000.00");
  EXPECT_EQ(records("(5X,2F10.2)", {MAKE_ITEM(1000.0), MAKE_ITEM(2.5)}),
            (std::vector<std::string>{"        1000.00      2.50"}));
}

TEST(RecordTemplates, GroupIsReusedForRemainingItems) {
  const char *listing = "(1X,/,(2F8.1,'  |',2F6.1,' [',F5.1,' ]'))";
  std::vector<ITEM> items;
  for (double v : {100.0, 1000.0, 10.0, 59.54, 30.0, 1000.0, 1031.0, 10.0, 54.91, 40.0})
    items.push_back(MAKE_ITEM(v));
  const auto r = records(listing, items);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], " ");
  EXPECT_EQ(r[1], "   100.0  1000.0  |  10.0  59.5 [ 30.0 ]");
  EXPECT_EQ(r[2], "  1000.0  1031.0  |  10.0  54.9 [ 40.0 ]");
  EXPECT_EQ(r[1].size(), 40u);
  // No items: the blank record, then the group stops at its first field.
  EXPECT_EQ(records(listing, {}), (std::vector<std::string>{" ", ""}));
  // Without a group the whole template is used again.
  EXPECT_EQ(records("(1X,I2)", {MAKE_ITEM(1), MAKE_ITEM(2)}),
            (std::vector<std::string>{"  1", "  2"}));
  // A group with a repeat count keeps that count on reuse.
  EXPECT_EQ(records("('x',2(I1))",
                    {MAKE_ITEM(1), MAKE_ITEM(2), MAKE_ITEM(3), MAKE_ITEM(4), MAKE_ITEM(5)}),
            (std::vector<std::string>{"x12", "34", "5"}));
}

// The items of a bound case: n reals of value 1, which F5.1 writes as "  1.0".
std::vector<ITEM> ones(int n) {
  return std::vector<ITEM>(static_cast<std::size_t>(n), MAKE_ITEM(1.0));
}

struct BOUND_CASE {
  const char *tmpl;
  int items;
};

// Templates beyond the walk's bounds are refused before any record is
// handed on, however far the walk got.
TEST(RecordTemplates, TemplatesBeyondTheBoundsAreRefused) {
  const BOUND_CASE cases[] = {
      {"(4096(4096(4096(4096('x')))))", 0}, // nested repeats: 2.8e14 records of x
      {"(4096(4096(4096(4096()))))", 0},    // a group that repeats without writing
      {"(64(64(/)))", 0},                   // 4096 empty records without an item
      {"(1025('x'))", 0},                   // one position more than a record holds
      {"(1000X,'abcdefghijklmnopqrstuvwxyz')", 0},
      {"('a',/,2000X)", 0}, // refused after a first record
      {"(1020X,F5.1)", 1},  // a field that runs past the record's end
      {"(2F600.1)", 2},
      {"(2F600.1)", 3},
  };
  for (const auto &c : cases) {
    std::vector<std::string> out;
    const auto items = ones(c.items);
    const bool ok = FORMAT_ITEMS(
        c.tmpl, items,
        [](void *ctx, std::string_view r) {
          static_cast<std::vector<std::string> *>(ctx)->emplace_back(r);
        },
        &out);
    EXPECT_FALSE(ok) << c.tmpl << " with " << c.items;
    EXPECT_TRUE(out.empty()) << c.tmpl << " with " << c.items;
  }
}

TEST(RecordTemplates, TemplatesWithinTheBoundsAreWritten) {
  const std::string blanks(1000, ' ');
  // A record of exactly 1024 positions.
  EXPECT_EQ(records("(1024('x'))", {}), (std::vector<std::string>{std::string(1024, 'x')}));
  EXPECT_EQ(records("(1019X,F5.1)", ones(1)),
            (std::vector<std::string>{std::string(1019, ' ') + "  1.0"}));
  // Only the fields used count: the second field has no item.
  EXPECT_EQ(records("(2F600.1)", ones(1)),
            (std::vector<std::string>{std::string(597, ' ') + "1.0"}));
  // Each record of a reused template has the whole length to itself.
  EXPECT_EQ(records("(1000X,F5.1)", ones(3)), (std::vector<std::string>(3, blanks + "  1.0")));
  // Nested repeats that take items end with the items.
  EXPECT_EQ(records("(4096(4096(4096(4096(F5.1)))))", ones(2)),
            (std::vector<std::string>{"  1.0  1.0"}));
}

TEST(RecordTemplates, RefusedTemplateOrOverlongListIsARunTimeFailure) {
  const SITE where{12, "BANDS"};
  const std::string report = "\r\nError at line 12 in BANDS  Error number 3050\r\n";
  auto r = run_dialogue("", [&] { WRITE_ITEMS(CONSOLE_OUT, "('a',/,2000X)", {}, where); });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.console.rfind(report, 0), 0u) << r.console;

  // A list of 512 reals fills the block; one more is refused, not cut.
  const std::vector<double> reals(513, 1.0);
  std::string expected;
  for (int k = 0; k < 64; ++k) expected += "  1.  1.  1.  1.  1.  1.  1.  1.\r\n";
  r = run_dialogue(
      "", [&] { WRITE_REAL_LIST(CONSOLE_OUT, "(8F4.0)", std::span(reals).first(512), where); });
  EXPECT_FALSE(r.stopped) << r.console;
  EXPECT_EQ(r.console, expected);
  r = run_dialogue("", [&] { WRITE_REAL_LIST(CONSOLE_OUT, "(8F4.0)", reals, where); });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.console.rfind(report, 0), 0u) << r.console;
}

// Build-time checks: good templates fit, wrong kinds or counts do not.
static_assert(template_walk::fits("(1X,3F10.1)", "FFF", 3, false));
static_assert(!template_walk::fits("(1X,3F10.1)", "FIF", 3, false));
static_assert(template_walk::fits("(' max',I5,' Components')", "I", 1, false));
static_assert(!template_walk::fits("('no items',/)", "I", 1, false)); // reuse without a field
static_assert(!template_walk::fits("(F5)", "F", 1, false));           // no decimals
static_assert(!template_walk::fits("('unclosed)", "", 0, false));
static_assert(template_walk::fits("(3F10.0)", "FFF", 3, true));
static_assert(!template_walk::fits("(3F10.0)", "FFFF", 4, true)); // input: one pass only
static_assert(template_walk::fits("(/,' Are stimuli presented in free-field [default] (f)',/,' "
                                  "diffuse-field (d) or via headphones (h) ?')",
                                  "", 0, false));
// The walk's bounds hold at build time too: such a template does not compile.
static_assert(!template_walk::fits("(4096(4096(4096(4096('x')))))", "", 0, false));
static_assert(template_walk::fits("(1024('x'))", "", 0, false));
static_assert(!template_walk::fits("(1025('x'))", "", 0, false));
static_assert(template_walk::fits("(F1024.0)", "F", 1, true));
static_assert(!template_walk::fits("(F1025.0)", "F", 1, true));

} // namespace
