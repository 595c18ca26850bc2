/*
 * Runs the complex-tone dialogue on prepared answers and checks the frequencies, their order, the
 * levels and the exact console text. The answers follow the dialogue: the kind of tone, for a
 * harmonic one its frequencies and removals, then the additions, and last one level for each
 * component in the list. A table covers the ways a list is built, and separate tests cover the
 * prompts and a series too long for the list.
 */
#include "stimulus/dialogues.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The frequencies stand in list order, neither sorted nor freed of duplicates: the inharmonic case
// keeps 1200, 500, 1200 as entered.
struct TONE_CASE {
  const char *what;
  std::string answers; // everything before the level answers
  std::vector<double> freq;
  std::string console; // with the questions off
};

// F6.1 pads 600.0 to six columns, hence the two blanks before the number.
const std::string NOT_THERE_600 = " !! frequency  600.0 Hz is not there !!\r\n";

// Rounding decides the count of harmonics: (1049 - 100) / 100 + 1.5 = 10.99 gives ten, where 1050
// gives 11.0 and so eleven. In the last case x, H and the empty line are all refused as a kind,
// since only lower-case h and i are accepted, and each 51 is above the maximum of 50, so that
// count is asked for again.
const TONE_CASE TONE_CASES[] = {
    {"five harmonics", "h\n200,1000,200\n0\n0\n", {200, 400, 600, 800, 1000}, ""},
    // 9.5 periods from 100 to 1050 round up to 10: eleven harmonics.
    {"last 1050",
     "h\n100,1050,100\n0\n0\n",
     {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100},
     ""},
    {"last 1049",
     "h\n100,1049,100\n0\n0\n",
     {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
     ""},
    {"commas",
     "h\r\n100,1000,100\r\n0\r\n0\r\n",
     {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
     ""},
    {"remove 600", "h\n200,1000,200\n1\n600\n0\n", {200, 400, 800, 1000}, ""},
    {"remove 650",
     "h\n200,1000,200\n1\n650\n0\n",
     {200, 400, 600, 800, 1000},
     " !! frequency  650.0 Hz is not there !!\r\n"},
    {"remove 600 twice", "h\n200,1000,200\n2\n600\n600\n0\n", {200, 400, 800, 1000}, NOT_THERE_600},
    {"removal count -1 then one addition", "h\n200,1000,200\n-1\n1\n300\n", {300}, ""},
    // A blank line reads as 0, 0, 0: the quotient 0/0 is not finite.
    {"blank frequencies", "h\n\n0\n0\n", {}, ""},
    {"zero fundamental", "h\n100,1000\n0\n0\n", {}, ""},
    // Without commas the digits 100, 1000 and 100 all lie in the first
    // ten-column field: first 10010001, last and fundamental 0.
    {"blank-separated frequencies", "h\n100 1000 100\n0\n0\n", {}, ""},
    // (200 - 1000) / 200 + 1.5 = -2.5: no harmonic, every removal is
    // reported, and 10000 does not fit the six columns of F6.1.
    {"last below first",
     "h\n1000,200,200\n2\n600\n10000\n0\n",
     {},
     NOT_THERE_600 + " !! frequency ****** Hz is not there !!\r\n"},
    {"inharmonic", "i\n3\n1200\n500\n1200\n", {1200, 500, 1200}, ""},
    {"re-asked kind and counts",
     "x\nH\n\nh\n200,1000,200\n51\n0\n51\n0\n",
     {200, 400, 600, 800, 1000},
     ""},
};

TEST(ToneTest, BuildsTheComponentListAndAsksOneLevelEach) {
  for (const TONE_CASE &c : TONE_CASES) {
    SCOPED_TRACE(c.what);
    // Level answers 51, 52, ... show that each level lands on its component.
    std::string answers = c.answers;
    // The dialogue asks for as many levels as the list has components, so the number of answers
    // added follows the expected frequencies.
    for (std::size_t k = 1; k <= c.freq.size(); ++k) answers += std::to_string(50 + k) + "\n";
    test_list list;
    const dialogue_result r = run_entry(TONE, answers, list);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, c.console);
    ASSERT_EQ(list.count, static_cast<std::int32_t>(c.freq.size()));
    for (std::size_t k = 1; k <= c.freq.size(); ++k) {
      // The list counts from 1 and the vector from 0. Exact comparison works because these whole
      // frequencies are held exactly in a double.
      EXPECT_EQ(list.freq[k], c.freq[k - 1]) << "component " << k;
      EXPECT_EQ(list.level[k], 50.0 + static_cast<double>(k)) << "component " << k;
    }
  }
}

TEST(ToneTest, WritesEveryQuestionWhenAsked) {
  test_list list;
  const dialogue_result r =
      run_entry(TONE, "h\n200,1000,200\n0\n0\n60\n60\n60\n60\n60\n", list, false, true);
  // The slash that ends the format of the frequency question adds the empty line after it.
  std::string expected = " Harmonic [h] or Inharmonic [i] Complex Tone ? \r\n"
                         " Enter freqs. of first harm., last harm., & fund [Hz],"
                         " separated by commas \r\n\r\n"
                         " No. of components to be removed [0-50] ? \r\n"
                         " No. of components to be added [0-50] ? \r\n";
  for (const char *f : {"  200.0", "  400.0", "  600.0", "  800.0", " 1000.0"})
    expected += std::string("  Component freq. ") + f + " Hz.  Enter level in dB \r\n";
  EXPECT_EQ(r.console, expected);
  EXPECT_EQ(list.count, 5);
}

// Removing 400 leaves 200 alone, and the added 300 goes in behind it as entry 2, so two level
// answers are enough.
TEST(ToneTest, RemovalAndAdditionPromptsCountUp) {
  test_list list;
  const dialogue_result r =
      run_entry(TONE, "h\n200,400,200\n1\n400\n1\n300\n60\n60\n", list, false, true);
  EXPECT_EQ(count_occurrences(r.console, " Removed freq.    1 : \r\n"), 1);
  EXPECT_EQ(count_occurrences(r.console, " Added Freq. [Hz]    1 : \r\n"), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.freq[1], 200.0);
  EXPECT_EQ(list.freq[2], 300.0);
}

TEST(ToneTest, TooManyHarmonicsStopBeforeAnyIsStored) {
  // (2049 - 1) / 1 + 1.5 = 2049.5: 2049 harmonics, one more than the list holds.
  test_list list;
  // The answers end at the removal count, as the run stops before it asks for additions. With no
  // removals the capacity is checked before anything is stored, so the list must come back
  // untouched.
  const dialogue_result r = run_entry(TONE, "h\n1,2049,1\n0\n", list);
  expect_overflow_stop(r);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.freq[1], 0.0);
}

} // namespace
