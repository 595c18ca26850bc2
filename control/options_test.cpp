/*
 * Runs the command line parser on made-up argument lists and compares the flags, the exit status
 * and the exact console text. A helper builds the argument array, calls OPTIONS inside
 * run_dialogue with no input, and returns both flags beside the captured result. The cases cover
 * runs that go on, -I alone, and arguments that end the run with status 2.
 */
#include "control/options.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string HELP = "\r\nINFO:\r\n"
                         "\r\nTo turn off some output, use sonabrik -p\r\n"
                         "To turn off questions use sonabrik -q\r\n"
                         "\r\nYou can use indirection e.g.\r\n"
                         "sonabrik -q < file.in > file.out\r\n"
                         "sonabrik -p -q < file.in\r\n\r\n";

// The message shows only the first two characters of the argument, and a single character is
// filled up with a blank: x becomes "x ".
std::string rejection(const std::string &two) {
  return "\r\n   " + two + " is not an allowed option\r\n\r\n" +
         "\r\nThe command line options allowed are:\r\n" +
         "-p (no print of ex patt), -q(no questions) and -I(info)\r\n" + HELP;
}

struct OUTCOME {
  dialogue_result run;
  bool print_on = true;
  bool questions_on = true;
};

OUTCOME options(std::vector<std::string> args) {
  std::vector<char *> argv{const_cast<char *>("sonabrik")};
  // The pointers lead into args, so its strings must stay in place until the call returns. No null
  // pointer follows the last one: argc alone marks the end.
  for (auto &a : args) argv.push_back(a.data());
  OUTCOME o;
  o.run = run_dialogue(
      "", [&] { OPTIONS(static_cast<int>(argv.size()), argv.data(), o.print_on, o.questions_on); });
  return o;
}

TEST(Options, AcceptedOptions) {
  struct {
    std::vector<std::string> args;
    bool print_on, questions_on, help;
  } cases[] = {
      {{}, true, true, false},
      {{"-p"}, false, true, false},
      {{"-q"}, true, false, false},
      {{"-p", "-p", "-q"}, false, false, false},
      {{"-I", "-q"}, true, false, true},
      {{"-q", "-I"}, true, false, true},
      {{"-I", "-p"}, false, true, true},
      {{"-p        and more"}, false, true, false}, // compared by its first 10 characters
  };
  for (const auto &c : cases) {
    const OUTCOME o = options(c.args);
    EXPECT_FALSE(o.run.stopped);
    EXPECT_EQ(o.print_on, c.print_on);
    EXPECT_EQ(o.questions_on, c.questions_on);
    // Beside an accepted option, -I writes the help once, whichever comes first, and the run goes
    // on.
    EXPECT_EQ(o.run.console, c.help ? HELP : "");
  }
}

TEST(Options, HelpAloneEndsTheRun) {
  const OUTCOME o = options({"-I"});
  EXPECT_TRUE(o.run.stopped);
  EXPECT_EQ(o.run.status, 0);
  EXPECT_EQ(o.run.console, HELP);
  EXPECT_EQ(o.run.report, "");
}

TEST(Options, ForeignArgumentsAreRejected) {
  struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"-i"}, "-i"},           {{"-P"}, "-P"},
      {{"-Q"}, "-Q"},           {{"-pq"}, "-p"},
      {{"-p1"}, "-p"},          {{"-I", "-x"}, "-x"},
      {{"-x", "-I"}, "-x"},     {{"x"}, "x "},
      {{"--p"}, "--"},          {{"-q", "-qq", "-p"}, "-q"},
      {{"--helpme"}, "--"},     {{"--version "}, "--"}, // the long options are compared whole
      {{"-x", "--help"}, "-x"},
  };
  for (const auto &c : cases) {
    const OUTCOME o = options(c.args);
    EXPECT_TRUE(o.run.stopped);
    EXPECT_EQ(o.run.status, 2) << c.args[0]; // a usage error, not a success
    // The comparison is exact, so for -I -x the help may appear only once, as part of the
    // rejection. For -q -qq -p the text shows -q, though -qq is the argument refused.
    EXPECT_EQ(o.run.console, rejection(c.shown)) << c.args[0];
  }
}

} // namespace
