// The whole program, run with answer files.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// File names in the output file and plot file messages are padded with blanks to 40 columns, so
// the nine characters of excit.out leave 31. The other tests pad in the same way: 36 blanks after
// none, 35 after p.dat.
const std::string BLANKS_31(31, ' ');
const std::string FRONTAL_REPORT =
    "\r\nFree-field frontal : Shaw & middle ear correction used\r\n\r\n";
const std::string DIFFUSE_REPORT = "\r\nFree-field diffuse & middle ear correction\r\n\r\n";
// Unlike the other two reports, this one has no closing blank line. What follows depends on the
// next answer, so the tests append either an empty line or the line naming the correction file.
const std::string HEADPHONE_REPORT =
    "\r\nHeadphones: it is assumed that headphones are calibrated in terms of"
    "\r\nSPL at the eardrum.\r\n";

// The stimulus of the typical run: harmonics 200 to 1000 Hz at 60 dB.
const std::vector<std::string> TONE = {"t",  "h",  "200,1000,200", "0",  "0",
                                       "60", "60", "60",           "60", "60"};

// Joins the answers of one case with the shared TONE. The left side is taken by value, so the
// shared lists stay unchanged. A bare braced list cannot be an operand of +, which is why callers
// spell out the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A table file's rows: two header lines, then 372 rows of 31 characters
// whose ERB numbers run from 1.8 to 38.9 in steps of 0.1.
void expect_complete_table(const std::string &table) {
  // This has to be fatal and come first: substr throws when its start lies beyond the end, as it
  // would below for a table shorter than the header. A fatal failure leaves only this helper, and
  // the calling test carries on.
  ASSERT_EQ(table.substr(0, TABLE_HEADER.size()), TABLE_HEADER);
  const auto rows = records_of(table.substr(TABLE_HEADER.size()));
  ASSERT_EQ(rows.size(), 372u);
  // Looks at the raw bytes, so that a last row without its CR LF is noticed even though the split
  // into records came out right.
  EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 31u) << k;
    // Counting in whole tenths keeps floating-point rounding out of the expected text: k = 0 gives
    // 18 and "1.8", k = 371 gives 389 and "38.9".
    const int tenths = 18 + static_cast<int>(k);
    const std::string erb = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    // The ERB number is right-aligned in the ten columns after the first eleven, so "1.8" is
    // preceded by seven blanks and "38.9" by six.
    EXPECT_EQ(rows[k].substr(11, 10), std::string(10 - erb.size(), ' ') + erb) << k;
  }
  EXPECT_EQ(rows.front().substr(0, 11), "       49.0");
}

// GoogleTest builds a new fixture for each test, so each has its own dir member. Runs inside one
// test share that directory, and a later run meets the files an earlier one left.
struct ProgramTest : ::testing::Test {
  temp_dir dir;
  program_result run(const std::vector<std::string> &args, const std::vector<std::string> &lines,
                     bool lf_only = false) {
    return run_program(args, answer_text(lines, lf_only), dir.path);
  }
  std::string file(const std::string &name) { return file_bytes(dir.file(name)); }
};

TEST_F(ProgramTest, TypicalRunWithCrLfAndLfAnswers) {
  for (bool lf_only : {false, true}) {
    // The three leading answers are the text output name, the plot file name and the sound field.
    // With no plot file the axis is not asked for, so the tone answers follow directly.
    const auto r = run({"-q"}, std::vector<std::string>{"", "none", ""} + TONE, lf_only);
    EXPECT_EQ(r.status, 0) << r.err;
    // The file messages go to standard error and the sound field report to standard output, and -q
    // silences only the questions.
    EXPECT_EQ(r.err, "output file excit.out" + BLANKS_31 + "\r\nno plot file\r\n");
    EXPECT_EQ(r.out, FRONTAL_REPORT);
    expect_complete_table(file("excit.out"));
    EXPECT_FALSE(file_exists(dir.file("none")));
  }
}

TEST_F(ProgramTest, QuestionsComeInOrderAndEmptyAnswersTakeDefaults) {
  const auto r = run({}, std::vector<std::string>{"", "", ""} + TONE);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string start =
      " file name for text output,\r\n [none for no text output, default excit.out] \r\n"
      "output file excit.out" +
      BLANKS_31 +
      "\r\n"
      " file name for plot data  [default none for no plot output] \r\n"
      "no plot file\r\n"
      "\r\n Are stimuli presented in free-field [default] (f)\r\n"
      " diffuse-field (d) or via headphones (h) ?\r\n"
      "\r\nComplex Tone [t], Noiseband [n], Mixed [m] Signal, 1/3 Octaves [o] ?\r\n";
  // Only the start is compared, because the questions about the tone itself follow on the same
  // stream.
  EXPECT_EQ(r.err.substr(0, start.size()), start);
  EXPECT_EQ(r.out, FRONTAL_REPORT);
  expect_complete_table(file("excit.out"));
}

TEST_F(ProgramTest, NoneAndUpperCaseNone) {
  auto r = run({"-q"}, std::vector<std::string>{"none", "", ""} + TONE);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "output file none" + std::string(36, ' ') + "\r\nno plot file\r\n");
  EXPECT_FALSE(file_exists(dir.file("excit.out")));
  EXPECT_FALSE(file_exists(dir.file("none")));
  // NONE is a name like any other, for either file; a plot file brings the axis answer.
  r = run({"-q", "-p"}, std::vector<std::string>{"NONE", "", ""} + TONE);
  // With both -q and -p a successful run writes nothing to either stream, so the files are the
  // only evidence of what it did.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(file("NONE").substr(0, 37), "   Frequency     ERB     Excitation\r\n");
  r = run({"-q", "-p"}, std::vector<std::string>{"none", "NONE", "erb", ""} + TONE);
  EXPECT_EQ(r.status, 0) << r.err;
  // The same name held a table after the previous run. Finding the plot commands at its very start
  // shows that the old contents were replaced, not appended to.
  EXPECT_EQ(file("NONE").substr(0, 13), "HEADER = NO\r\n");
}

TEST_F(ProgramTest, PlotAxes) {
  // The cases show how the axis answer is read: lin and LIN give the linear axis, log and
  // logarithmic the logarithmic one, while an empty answer and the mixed-case Lin fall back to ERB
  // numbers. The logarithmic header is one line longer.
  struct {
    std::string answer;
    std::size_t command_lines;
    std::string first_row;
    std::string label;
  } cases[] = {
      {"lin", 29, "     49.01", "XLABEL  =     FREQUENCY (Hz)"},
      {"LIN", 29, "     49.01", "XLABEL  =     FREQUENCY (Hz)"},
      {"log", 30, "     49.01", "XLABEL  =     FREQUENCY (Hz)"},
      {"logarithmic", 30, "     49.01", "XLABEL  =     FREQUENCY (Hz)"},
      {"erb", 29, "      1.80", "XLABEL  =     ERB-NUMBER"},
      {"", 29, "      1.80", "XLABEL  =     ERB-NUMBER"},
      {"Lin", 29, "      1.80", "XLABEL  =     ERB-NUMBER"},
  };
  for (const auto &c : cases) {
    const auto r = run({"-q"}, std::vector<std::string>{"none", "p.dat", c.answer, ""} + TONE);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "output file none" + std::string(36, ' ') + "\r\nplot file p.dat" +
                         std::string(35, ' ') + "\r\n");
    const auto lines = records_of(file("p.dat"));
    // The file is the command header, 372 data rows and a closing PLOT line: 402 records in
    // general, 403 for a logarithmic axis.
    ASSERT_EQ(lines.size(), c.command_lines + 372 + 1) << c.answer;
    // Counted back from the end of the header, because the extra line of the logarithmic axis
    // comes before the label: index 25 for 29 lines, 26 for 30.
    EXPECT_EQ(lines[c.command_lines - 4], c.label) << c.answer;
    EXPECT_EQ(lines[c.command_lines - 1], "DATA");
    EXPECT_EQ(lines[c.command_lines].size(), 25u);
    EXPECT_EQ(lines[c.command_lines].substr(0, 15), "     " + c.first_row) << c.answer;
    EXPECT_EQ(lines.back(), "PLOT");
  }
}

TEST_F(ProgramTest, SoundFieldsAndTheirReports) {
  // An unknown letter such as x counts as free-field, and d or h decides in either case, also as
  // the first letter of a word. Headphones bring one more question, about a correction file, which
  // n, no and an empty answer all decline.
  struct {
    std::vector<std::string> answers;
    std::string report;
  } cases[] = {
      {{"f"}, FRONTAL_REPORT},
      {{"x"}, FRONTAL_REPORT},
      {{""}, FRONTAL_REPORT},
      {{"d"}, DIFFUSE_REPORT},
      {{"diffuse"}, DIFFUSE_REPORT},
      {{"D"}, DIFFUSE_REPORT},
      {{"h", "n"}, HEADPHONE_REPORT + "\r\n"},
      {{"Headphones", ""}, HEADPHONE_REPORT + "\r\n"},
      {{"H", "no"}, HEADPHONE_REPORT + "\r\n"},
  };
  std::string tables[3];
  for (const auto &c : cases) {
    for (bool print_off : {false, true}) {
      std::vector<std::string> args{"-q"};
      if (print_off) args.push_back("-p");
      const auto r = run(args, std::vector<std::string>{"", ""} + c.answers + TONE);
      EXPECT_EQ(r.status, 0) << r.err;
      // -p removes the report from standard output but must leave the table file complete and
      // unchanged.
      EXPECT_EQ(r.out, print_off ? "" : c.report) << c.answers[0];
      const std::string table = file("excit.out");
      expect_complete_table(table);
      // The field decides the corrections: each field its own table.
      std::string &seen = tables[c.report == FRONTAL_REPORT   ? 0
                                 : c.report == DIFFUSE_REPORT ? 1
                                                              : 2];
      // The first table seen for a field becomes the reference for all later runs with that field,
      // whatever the spelling of the answer or the -p flag.
      if (seen.empty()) seen = table;
      EXPECT_EQ(table, seen) << c.answers[0];
    }
  }
  // The comparisons inside the loop would also pass if all the fields gave one and the same table,
  // so the three are held against each other here.
  EXPECT_NE(tables[0], tables[1]);
  EXPECT_NE(tables[0], tables[2]);
  EXPECT_NE(tables[1], tables[2]);
}

TEST_F(ProgramTest, HeadphoneCorrectionFileWithALongName) {
  const std::string name = "corrections-for-headphone.dat"; // 29 characters
  // The correction file holds a count, then that many frequencies, then as many corrections.
  write_bytes(dir.file(name), "4\n125 250 500 1000\n0 1 3 6\n");
  auto r = run({"-q"}, std::vector<std::string>{"", "", "h", "y", name} + TONE);
  EXPECT_EQ(r.status, 0) << r.err;
  // The report shows just the first 20 characters of the name, yet the run succeeds with the
  // 29-character file, so the shortened form is for display only.
  EXPECT_EQ(r.out,
            HEADPHONE_REPORT + "\r\nHeadphone correction file:  corrections-for-head\r\n\r\n");
  const std::string corrected = file("excit.out");
  expect_complete_table(corrected);
  r = run({"-q"}, std::vector<std::string>{"", "", "h", "n"} + TONE);
  EXPECT_NE(file("excit.out"), corrected);
  // Without a usable name the run stops with the open message.
  r = run({"-q", "-p"}, std::vector<std::string>{"", "", "h", "Y", ""} + TONE);
  EXPECT_EQ(r.status, 0);
  // The message appears despite -q and -p and the status stays 0. The empty name is shown as 40
  // blanks.
  EXPECT_EQ(r.err, " error opening threshold correction file " + std::string(40, ' ') + "\r\n");
  // The table header is written before the correction file is opened, so a run that stops here
  // leaves a file with the header and no rows.
  EXPECT_EQ(file("excit.out"), TABLE_HEADER);
}

TEST_F(ProgramTest, FrequencyRangeCheck) {
  // An inharmonic tone of one added component at the given frequency.
  auto one = [&](const std::string &freq) {
    // In order: default text output, plot file p.dat, default axis, default field, then tone,
    // inharmonic, one component, its frequency and its level.
    return run({"-q", "-p"}, {"", "p.dat", "", "", "t", "i", "1", freq, "60"});
  };
  // 19.96 is printed as 20.0 with one decimal but is still refused, so the check must use the
  // unrounded value.
  auto r = one("19.96");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "The lowest component is 20.0 Hz\r\nThe lowest allowed component is 20 Hz\r\n"
                   "stopping ...\r\n");
  EXPECT_EQ(file("excit.out"), TABLE_HEADER);
  EXPECT_EQ(records_of(file("p.dat")).size(), 29u); // the command header only
  r = one("18000.5");
  EXPECT_EQ(r.err, "The highest component is 18000.5 Hz\r\n"
                   "The highest allowed component is 18000 Hz\r\nstopping ...\r\n");
  // Both limits are inclusive.
  for (const char *edge : {"20", "18000"}) {
    r = one(edge);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_complete_table(file("excit.out"));
  }
  // An empty list counts as a lowest component of 0 Hz.
  r = run({"-q", "-p"}, {"", "", "", "n", "e"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "The lowest component is  0.0 Hz\r\nThe lowest allowed component is 20 Hz\r\n"
                   "stopping ...\r\n");
}

TEST_F(ProgramTest, AnswersEndingEarlyKeepTheHeaders) {
  // The answers stop just before the stimulus question, after both files have been opened and the
  // field has been reported.
  const auto r = run({"-q"}, {"", "p.dat", "log", ""});
  EXPECT_EQ(r.status, 255);
  // The line number in the message is left open, so the two fixed parts are searched for
  // separately.
  EXPECT_NE(r.err.find("\r\n\r\nError at line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  Error number -1\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, FRONTAL_REPORT);
  EXPECT_EQ(file("excit.out"), TABLE_HEADER);
  const auto plot = records_of(file("p.dat"));
  // The 30 command lines of the logarithmic axis, ending in DATA, with neither rows nor the
  // closing PLOT.
  ASSERT_EQ(plot.size(), 30u);
  EXPECT_EQ(plot.back(), "DATA");
}

TEST_F(ProgramTest, OutputDoesNotDependOnFlagsOrAxis) {
  std::string reference;
  // The first element names its type because the loop deduces the list's element type from it, and
  // bare braces give nothing to deduce from. Five flag sets times three axes make 15 runs.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"-p"}, {"-q"}, {"-p", "-q"}, {"-I", "-q"}}) {
    for (const char *axis : {"lin", "log", "erb"}) {
      const auto r = run(args, std::vector<std::string>{"", "p.dat", axis, "d"} + TONE);
      EXPECT_EQ(r.status, 0);
      const std::string table = file("excit.out");
      if (reference.empty()) reference = table;
      EXPECT_EQ(table, reference);
    }
  }
  // One full check is enough, since every other table was compared with this one.
  expect_complete_table(reference);
}

TEST_F(ProgramTest, HelpAloneCreatesNoFile) {
  // The input is empty, yet the status is 0 and not the 255 of answers that end early: -I by
  // itself ends the run before any question. Together with -q, as in the test above, the run goes
  // on.
  const auto r = run({"-I"}, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(0, 9), "\r\nINFO:\r\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(dir.file("excit.out")));
}

// The command line as a whole: what each one writes where, and its status.
// A rejected option keeps its message (the usage lines and the help text)
// and ends with status 2; --help and --version answer on standard output,
// LF-ended, with status 0; none of these opens a file or asks a question.
TEST_F(ProgramTest, CommandLineStatuses) {
  const std::string info = "\r\nINFO:\r\n"
                           "\r\nTo turn off some output, use sonabrik -p\r\n"
                           "To turn off questions use sonabrik -q\r\n"
                           "\r\nYou can use indirection e.g.\r\n"
                           "sonabrik -q < file.in > file.out\r\n"
                           "sonabrik -p -q < file.in\r\n\r\n";
  // The message quotes just the first two characters of the argument: -pq is reported as -p and
  // --Help as --, although -p alone is allowed.
  const auto rejected = [&](const std::string &two) {
    return "\r\n   " + two + " is not an allowed option\r\n\r\n" +
           "\r\nThe command line options allowed are:\r\n" +
           "-p (no print of ex patt), -q(no questions) and -I(info)\r\n" + info;
  };
  const std::string version = "sonabrik (sonabrik) " SONABRIK_VERSION "\n";
  const std::string usage = "Usage: sonabrik [-p] [-q] [-I]\n"
                            "       sonabrik --help | --version\n";
  // Arguments are taken from left to right and the first deciding one wins: --version hides a
  // later -x, while -x comes before a later --help. In the -q -I -Q case the help text is expected
  // once, as part of the rejection, so -I prints nothing by itself there.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out; // standard output, or its start for --help
    std::string err; // standard error, whole
    bool out_is_start;
  } cases[] = {
      {{"--version"}, 0, version, "", false},
      {{"-q", "--version", "-x"}, 0, version, "", false}, // later arguments are not looked at
      {{"--help"}, 0, usage, "", true},
      {{"-p", "--help"}, 0, usage, "", true},
      {{"-I"}, 0, "", info, false},
      {{"-x"}, 2, "", rejected("-x"), false},
      {{"-pq"}, 2, "", rejected("-p"), false},
      {{"-q", "-I", "-Q"}, 2, "", rejected("-Q"), false},
      {{"-x", "--help"}, 2, "", rejected("-x"), false},
      {{"--Help"}, 2, "", rejected("--"), false},
      {{"-version"}, 2, "", rejected("-v"), false},
  };
  for (const auto &c : cases) {
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    const auto r = run(c.args, {});
    EXPECT_EQ(r.status, c.status) << shown;
    if (c.out_is_start) {
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << shown;
      EXPECT_EQ(r.out.find('\r'), std::string::npos) << shown;
      EXPECT_EQ(r.out.back(), '\n') << shown;
    } else {
      EXPECT_EQ(r.out, c.out) << shown;
    }
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_FALSE(file_exists(dir.file("excit.out"))) << shown;
  }
}

// --help that cannot be written (here: beyond the file-size limit of its
// standard output) is a file failure, status 1, with one message.
TEST_F(ProgramTest, HelpThatCannotBeWritten) {
  run_setup setup;
  setup.file_limit = 200;
  const auto r = run_program({"--help"}, "", dir.path, setup);
  EXPECT_EQ(r.status, 1);
  // Exactly the bytes that fit under the limit arrive, which also shows that the help text is
  // longer than 200 bytes.
  EXPECT_EQ(r.out.size(), 200u);
  EXPECT_EQ(r.err, "sonabrik: standard output: cannot write: File too large\n");
}

TEST_F(ProgramTest, ExampleAnswerFilesRun) {
  for (const char *example : {"tone", "noise", "pink", "third", "mixed"}) {
    const std::string answers =
        file_bytes(std::string(SONABRIK_SOURCE_DIR) + "/examples/" + example + ".ans");
    // An empty text would merely test the early end of the answers, so it stops the test here.
    ASSERT_FALSE(answers.empty()) << example;
    const auto r = run_program({"-q"}, answers, dir.path);
    EXPECT_EQ(r.status, 0) << example << r.err;
    expect_complete_table(file("excit.out"));
  }
}

TEST_F(ProgramTest, InterruptEndsWithItsMessage) {
  // The text is the tail of the first question. No file name has been answered at that point, so
  // no output file may exist.
  auto r = interrupt_program({}, "", dir.path, "default excit.out]");
  EXPECT_EQ(r.status, 254);
  // The message with its two CR LF pairs is 46 bytes long, and the question stands before it on
  // the same stream.
  EXPECT_EQ(r.err.substr(r.err.size() - 46), "\r\nExecution terminated because of CTRL-BREAK\r\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(dir.file("excit.out")));
  // With a report line pending, it is ended first.
  r = interrupt_program({}, answer_text({"", "", "d"}), dir.path, "1/3 Octaves [o] ?");
  EXPECT_EQ(r.status, 254);
  EXPECT_EQ(r.out, DIFFUSE_REPORT);
  EXPECT_EQ(file("excit.out"), TABLE_HEADER);
}

} // namespace
