/*
 * Feeds scripted answers to the stimulus menu and checks the console text and the component list
 * that come out. The answer strings below are joined into whole sessions, so each one must hold
 * exactly the lines its dialogue reads; one line too few or too many shifts every later answer.
 * List positions are counted from 1, and the expected counts follow from the band limits and comb
 * spacings.
 */
#include "stimulus/dialogues.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string MENU =
    "\r\nComplex Tone [t], Noiseband [n], Mixed [m] Signal, 1/3 Octaves [o] ?\r\n";
const std::string NOISE_MENU = " Pink(p) or white noise (w) or end of noises(e)? \r\n";
const std::string TONE_QUESTION = " Harmonic [h] or Inharmonic [i] Complex Tone ? \r\n";

// The five-harmonic tone of 200 to 1000 Hz, all at 60 dB.
const std::string TONE_ANSWERS = "h\n200,1000,200\n0\n0\n60\n60\n60\n60\n60\n";
// One white band, 100-1000 Hz at 30 dB: 90 components at 40 dB.
const std::string WHITE_ANSWERS = "w\n1\n100\n1000\n30\n";
// Pink noise, 30 dB at 1000 Hz, 100-10000 Hz: 990 components.
const std::string PINK_ANSWERS = "p\n\n30\n100,10000\n";

std::string third_answers() {
  std::string answers;
  for (int i = 1; i <= 26; ++i) answers += i == 14 ? "60\n" : "-100\n";
  return answers;
}

// Each rejected line, the empty one included, costs one more showing of the menu: six wrong
// answers and the final t make 7.
TEST(InputTest, AsksAgainUntilALowerCaseChoice) {
  const struct {
    std::string before;
    int asked;
  } cases[] = {
      {"x\nT\n", 3},
      {"\nN\nM\nO\nS\nq\n", 7},
  };
  for (const auto &c : cases) {
    test_list list;
    const dialogue_result r = run_input(c.before + "t\n" + TONE_ANSWERS, list, false, true);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(count_occurrences(r.console, MENU), c.asked) << c.before;
    EXPECT_EQ(r.console.substr(0, MENU.size()), MENU);
    EXPECT_EQ(count_occurrences(r.console, TONE_QUESTION), 1);
    EXPECT_EQ(list.count, 5);
  }
}

TEST(InputTest, AnswerSStopsBeforeAnyStimulusQuestion) {
  test_list list;
  // A count left from before shows that s stops the run before the list is emptied.
  list.count = 7;
  const dialogue_result r = run_input("s\nt\n", list, true, true);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, MENU);
  EXPECT_EQ(list.count, 7);
}

// The noise menu count includes rejected answers: x, E and an empty line, then e, make 4.
TEST(InputTest, EachChoiceRunsItsDialogues) {
  const struct {
    std::string answers;
    std::int32_t count;
    int tone_asked, noise_menu_asked;
  } cases[] = {
      {"t\n" + TONE_ANSWERS, 5, 1, 0}, {"m\n" + TONE_ANSWERS + "e\n", 5, 1, 1}, {"n\ne\n", 0, 0, 1},
      {"n\nx\nE\n\ne\n", 0, 0, 4},     {"o\n" + third_answers(), 20, 0, 0},
  };
  for (const auto &c : cases) {
    test_list list;
    list.count = 3; // the menu empties the list first
    const dialogue_result r = run_input(c.answers, list, false, true);
    EXPECT_FALSE(r.stopped) << c.answers;
    EXPECT_EQ(list.count, c.count) << c.answers;
    EXPECT_EQ(count_occurrences(r.console, MENU), 1) << c.answers;
    EXPECT_EQ(count_occurrences(r.console, TONE_QUESTION), c.tone_asked) << c.answers;
    EXPECT_EQ(count_occurrences(r.console, NOISE_MENU), c.noise_menu_asked) << c.answers;
  }
}

TEST(InputTest, NoisesAreAppendedInTheOrderChosen) {
  test_list list;
  const dialogue_result r =
      run_input("n\n" + WHITE_ANSWERS + PINK_ANSWERS + "w\n1\n1000\n1030\n40\ne\n", list);
  EXPECT_FALSE(r.stopped);
  ASSERT_EQ(list.count, 90 + 990 + 30);
  EXPECT_EQ(list.freq[1], 105.0);
  EXPECT_EQ(list.level[1], 40.0);
  EXPECT_EQ(list.freq[90], 995.0);
  // The pink noise starts at 105 Hz with 40 - 10 log10(0.105) = 49.79 dB.
  EXPECT_EQ(list.freq[91], 105.0);
  EXPECT_NEAR(list.level[91], 49.79, 0.005);
  EXPECT_EQ(list.freq[1080], 9995.0);
  // The third noise is exactly 30 Hz wide, so its spacing is 1 Hz: 30 components from 1000.5 Hz,
  // each at 40 + 10 log10(1) = 40 dB. They follow the 90 + 990 earlier ones, at positions 1081 to
  // 1110.
  EXPECT_EQ(list.freq[1081], 1000.5);
  EXPECT_EQ(list.freq[1110], 1029.5);
  EXPECT_EQ(list.level[1110], 40.0);
}

TEST(InputTest, MixedToneComesFirst) {
  test_list list;
  run_input("m\n" + TONE_ANSWERS + WHITE_ANSWERS + "e\n", list);
  ASSERT_EQ(list.count, 5 + 90);
  EXPECT_EQ(list.freq[1], 200.0);
  EXPECT_EQ(list.freq[5], 1000.0);
  EXPECT_EQ(list.level[5], 60.0);
  // The first white component follows the five harmonics directly, although its frequency is
  // lower: the menu leaves the list unsorted.
  EXPECT_EQ(list.freq[6], 105.0);
}

// In the second script 600 removes one of five harmonics, 650 matches none and 1200 is added, so
// five levels are still needed.
TEST(InputTest, SameAnswersGiveTheSameListWithAndWithoutQuestions) {
  const std::string runs[] = {
      "m\ni\n2\n1200\n500\n70\n65\n" + WHITE_ANSWERS + PINK_ANSWERS + "p\n-1\n250\n40\n20,30\ne\n",
      "t\nh\n200,1000,200\n2\n600\n650\n1\n1200\n60\n61\n62\n63\n64\n",
      "o\n" + third_answers(),
  };
  for (const std::string &answers : runs) {
    test_list quiet, asked;
    const dialogue_result q = run_input(answers, quiet, true, false);
    const dialogue_result a = run_input(answers, asked, true, true);
    EXPECT_FALSE(q.stopped) << answers;
    EXPECT_FALSE(a.stopped) << answers;
    EXPECT_GT(a.console.size(), q.console.size()) << answers;
    ASSERT_EQ(quiet.count, asked.count) << answers;
    // Without this, two empty lists would pass the comparison below.
    EXPECT_GT(quiet.count, 0) << answers;
    for (std::int32_t k = 1; k <= quiet.count; ++k) {
      EXPECT_EQ(quiet.freq[k], asked.freq[k]) << answers << " component " << k;
      EXPECT_EQ(quiet.level[k], asked.level[k]) << answers << " component " << k;
    }
  }
}

} // namespace
