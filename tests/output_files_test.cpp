// The output files of sonabrik-pattern and sonabrik-plot, run as separate
// processes: each case of the table is set up in a fresh folder and run
// against both programs, which share one output routine.  A replaced file
// keeps its mode; an unwritable, multiply linked or input file is refused
// and kept; links are followed, loops reported; long names, a file-size
// limit, a closed standard output and an ignored hang-up each behave as
// the shell's redirection would lead one to expect.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string TABLE =
    file_bytes(std::string(SONABRIK_SOURCE_DIR) +
               "/tests/golden/cases/free-1000hz-60db-erb-plot/expected/files/excit.out");

// How a program is started.
struct start_how {
  bool close_stdout = false;
  long long file_limit = -1;
  bool as_nobody = false; // as an unprivileged user (when the test runs as root)
  bool ignore_hangup = false;
  bool read_stdin = false;        // the input from standard input ("-"), not from in.dat
  bool stdin_is_input = false;    // standard input is in.dat itself, as `< in.dat`
  const char *stdin_is = nullptr; // or this file of the folder
  bool hang_up = false;           // a hang-up as the finished output is renamed into place
};

// The program run in `cwd` as `how` says, with `input` on its standard
// input unless that is a file of the folder; its output and error are
// captured outside the folder.
program_result run(const std::string &program, const std::vector<std::string> &args,
                   const std::string &cwd, const start_how &how, const std::string &input) {
  temp_dir capture;
  run_setup setup;
  setup.program = program;
  setup.capture_dir = capture.path;
  if (how.stdin_is_input) setup.input_file = (fs::path(cwd) / "in.dat").string();
  if (how.stdin_is != nullptr) setup.input_file = (fs::path(cwd) / how.stdin_is).string();
  if (how.close_stdout) setup.closed = {1};
  setup.file_limit = how.file_limit;
  if (how.ignore_hangup) setup.ignored = {SIGHUP};
  // A sanitized program finds its runtime after the preloaded seam.
  if (how.hang_up)
    setup.env = {std::string("LD_PRELOAD=") + HANGUPSHIM_LIB,
                 "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  setup.unprivileged = how.as_nobody;
  return run_program(args, input, cwd, setup);
}

std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The two programs, each with its input file (in.dat, written by the case
// set-up as the program reads it) and how it is told to write OUT.
struct program_under_test {
  const char *name;
  std::string bin;
  std::string input; // in.dat
  std::vector<std::string> (*args)(const std::string &in, const std::string &out);
};

const program_under_test PATTERN{"sonabrik-pattern", PATTERN_BIN,
                                 "frequency_hz,level_db\n1000,60\n",
                                 [](const std::string &in, const std::string &out) {
                                   return std::vector<std::string>{"--components", in, "-o", out};
                                 }};
const program_under_test PLOT{"sonabrik-plot", PLOT_BIN, TABLE,
                              [](const std::string &in, const std::string &out) {
                                return std::vector<std::string>{in, "-o", out};
                              }};

struct test_case {
  const char *name;
  std::string out; // what -o names
  std::function<void(const temp_dir &)> setup;
  start_how how;
  int status;
  std::string message; // after "PROGRAM: "; the whole line when it has no "{}"
  // Checks after the run; `dir` is the case's folder, `old` the bytes the
  // set-up left in "old".
  std::function<void(const temp_dir &dir, const program_result &r)> check;
};

const std::string OLD = "the file before\n";

void old_file(const temp_dir &dir, const std::string &name, mode_t mode) {
  write_bytes(dir.file(name), OLD);
  ::chmod(dir.file(name).c_str(), mode);
}

// The new output: not the old bytes, and not empty.
void replaced(const temp_dir &dir, const std::string &name) {
  const std::string now = file_bytes(dir.file(name));
  EXPECT_NE(now, OLD);
  EXPECT_GT(now.size(), 1000u);
}

start_how starting(void (*set)(start_how &)) {
  start_how s;
  set(s);
  return s;
}

const std::vector<test_case> CASES = {
    {"KeepsTheModeOfAPrivateFile",
     "out",
     [](const temp_dir &d) { old_file(d, "out", 0600); },
     {},
     0,
     "",
     [](const temp_dir &d, const program_result &) {
       replaced(d, "out");
       EXPECT_EQ(mode_of(d.file("out")), 0600u);
     }},
    {"KeepsTheModeOfAnExecutableGroupFile",
     "out",
     [](const temp_dir &d) { old_file(d, "out", 0750); },
     {},
     0,
     "",
     [](const temp_dir &d, const program_result &) { EXPECT_EQ(mode_of(d.file("out")), 0750u); }},
    // The shell's > refuses to write a file without write permission (for
    // a user other than root).
    {"RefusesAReadOnlyFile", "out",
     [](const temp_dir &d) {
       old_file(d, "out", 0444);
       ::chmod(d.path.c_str(), 0777);
       ::chmod(d.file("in.dat").c_str(), 0644);
     },
     starting([](start_how &s) { s.as_nobody = true; }), 1, "out: cannot write: Permission denied",
     [](const temp_dir &d, const program_result &) {
       EXPECT_EQ(file_bytes(d.file("out")), OLD);
       EXPECT_EQ(mode_of(d.file("out")), 0444u);
     }},
    {"RefusesToSplitAHardLink",
     "out",
     [](const temp_dir &d) {
       old_file(d, "out", 0644);
       fs::create_hard_link(d.file("out"), d.file("other"));
     },
     {},
     1,
     "out: the file has 2 hard links, which replacing it would split; write another file or "
     "remove the other links",
     [](const temp_dir &d, const program_result &) {
       EXPECT_EQ(file_bytes(d.file("out")), OLD);
       EXPECT_EQ(fs::hard_link_count(d.file("out")), 2u);
     }},
    {"RefusesTheInputAsOutput",
     "in.dat",
     {},
     {},
     2,
     "in.dat: the output is the same file as the input in.dat, which writing it would destroy",
     {}},
    {"RefusesTheInputByAnotherSpelling",
     "./in.dat",
     {},
     {},
     2,
     "./in.dat: the output is the same file as the input in.dat, which writing it would destroy",
     {}},
    {"RefusesTheInputThroughALink",
     "link",
     [](const temp_dir &d) { fs::create_symlink("in.dat", d.file("link")); },
     {},
     2,
     "link: the output is the same file as the input in.dat, which writing it would destroy",
     {}},
    {"RefusesTheInputOnStandardInput",
     "in.dat",
     {},
     starting([](start_how &s) {
       s.read_stdin = true;
       s.stdin_is_input = true;
     }),
     2,
     "in.dat: the output is the same file as the input (standard input), which writing it would "
     "destroy",
     {}},
    // 255 bytes is the longest name; its temporary name is cut to fit.
    {"LongestNameFits",
     std::string(251, 'n') + ".csv",
     {},
     {},
     0,
     "",
     [](const temp_dir &d, const program_result &) {
       replaced(d, std::string(251, 'n') + ".csv");
     }},
    {"DanglingLinkCreatesItsTarget",
     "link",
     [](const temp_dir &d) {
       fs::create_directory(d.file("sub"));
       fs::create_symlink("sub/new.csv", d.file("link"));
     },
     {},
     0,
     "",
     [](const temp_dir &d, const program_result &) {
       EXPECT_TRUE(fs::is_symlink(d.file("link")));
       replaced(d, "sub/new.csv");
       EXPECT_EQ(listing(d.file("sub")), std::vector<std::string>{"new.csv"});
     }},
    {"LinkLoopIsReported",
     "a",
     [](const temp_dir &d) {
       fs::create_symlink("b", d.file("a"));
       fs::create_symlink("a", d.file("b"));
     },
     {},
     1,
     "a: cannot write: Too many levels of symbolic links",
     [](const temp_dir &d, const program_result &) {
       EXPECT_TRUE(fs::is_symlink(d.file("a")));
       EXPECT_TRUE(fs::is_symlink(d.file("b")));
     }},
    {"FolderMissingNamesTheFile",
     "nowhere/out",
     {},
     {},
     1,
     "nowhere/out: cannot create: No such file or directory",
     {}},
    // (ulimit -f 4): 4096 bytes; the first write of the whole output fails.
    {"FileSizeLimitKeepsTheOldFile", "out", [](const temp_dir &d) { old_file(d, "out", 0644); },
     starting([](start_how &s) { s.file_limit = 4096; }), 1, "out: cannot write: File too large",
     [](const temp_dir &d, const program_result &) { EXPECT_EQ(file_bytes(d.file("out")), OLD); }},
    {"ClosedStandardOutputFails",
     "-",
     {},
     starting([](start_how &s) { s.close_stdout = true; }),
     1,
     "standard output: cannot write: it was closed when the run began",
     {}},
    // Started under nohup: a hang-up as the output is renamed into place
    // leaves the run going.
    {"IgnoredHangUpStaysIgnored",
     "out",
     {},
     starting([](start_how &s) {
       s.ignore_hangup = true;
       s.hang_up = true;
     }),
     0,
     "",
     [](const temp_dir &d, const program_result &) { replaced(d, "out"); }},
};

void PrintTo(const test_case &c, std::ostream *os) {
  *os << c.name;
}

struct OutputFiles : ::testing::TestWithParam<std::tuple<test_case, const program_under_test *>> {};

// Whether the unprivileged user can run the program where it was built: a
// tree under a folder closed to others (root's home, or what mktemp -d
// makes) cannot.
bool nobody_can_run(const std::string &bin) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(become_unprivileged() && ::access(bin.c_str(), X_OK) == 0 ? 0 : 1);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

// The program where the unprivileged user can run it: where it was built,
// or else a copy in a folder open to all (the programs need no file of the
// build beside them).
std::string runnable_by_nobody(const std::string &bin) {
  if (nobody_can_run(bin)) return bin;
  static const temp_dir copies;
  const std::string copy = copies.file(fs::path(bin).filename().string());
  if (!file_exists(copy)) {
    fs::copy_file(bin, copy);
    ::chmod(copies.path.c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

TEST_P(OutputFiles, AsTheTableSays) {
  const auto &[c, program] = GetParam();
  const std::string bin =
      c.how.as_nobody && ::geteuid() == 0 ? runnable_by_nobody(program->bin) : program->bin;
  if (bin != program->bin) {
    ASSERT_TRUE(nobody_can_run(bin)) << bin;
  }
  temp_dir dir;
  write_bytes(dir.file("in.dat"), program->input);
  if (c.setup) c.setup(dir);
  const start_how &how = c.how;
  const std::vector<std::string> args = program->args(how.read_stdin ? "-" : "in.dat", c.out);
  const auto before = listing(dir.path);
  const program_result r =
      run(bin, args, dir.path, how, how.read_stdin ? program->input : std::string());
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err, std::string(program->name) + ": " + c.message + "\n");
    // Nothing new in the folder: no output, no temporary file.
    EXPECT_EQ(listing(dir.path), before);
    EXPECT_EQ(file_bytes(dir.file("in.dat")), program->input);
  }
  if (c.check) c.check(dir, r);
  // No temporary file is left anywhere in the folder.
  for (const auto &e : fs::recursive_directory_iterator(dir.path))
    EXPECT_NE(e.path().filename().string().find(".XXXXXX"), 0u);
  for (const auto &name : listing(dir.path)) EXPECT_NE(name[0], '.') << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFiles,
                         ::testing::Combine(::testing::ValuesIn(CASES),
                                            ::testing::Values(&PATTERN, &PLOT)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == &PATTERN ? "_pattern" : "_plot");
                         });

// ---- Messages: one line each, naming the file and the line, whatever the
// names hold; the two commands say the same thing the same way.

struct message_case {
  const char *name;
  const program_under_test *program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files; // written first
  int status;
  std::string message; // the whole line after "PROGRAM: ", without its end
};

const std::string LONG_VALUE(100000, '7');
const std::string CSV_HEAD = "frequency_hz,erb_number,level_db\n";

const std::vector<message_case> MESSAGE_CASES = {
    {"NewlineInAFileNamePattern",
     &PATTERN,
     {"--components", "a\nb.csv"},
     {},
     1,
     "a\\nb.csv: cannot open the components file: No such file or directory"},
    {"NewlineInAFileNamePlot",
     &PLOT,
     {"a\nb.out"},
     {},
     1,
     "a\\nb.out: cannot open: No such file or directory"},
    {"EscapeInAFileNamePattern",
     &PATTERN,
     {"--tone", "1000:60", "-o", "\x1b[31m/out"},
     {},
     1,
     "\\x1b[31m/out: cannot create: No such file or directory"},
    {"EscapeInAFileNamePlot",
     &PLOT,
     {"\x1b[2J.out"},
     {},
     1,
     "\\x1b[2J.out: cannot open: No such file or directory"},
    {"InvalidUtf8InAFileNamePattern",
     &PATTERN,
     {"--components", "caf\xe9.csv"},
     {},
     1,
     "caf\\xe9.csv: cannot open the components file: No such file or directory"},
    {"InvalidUtf8InAFileNamePlot",
     &PLOT,
     {"caf\xe9.out"},
     {},
     1,
     "caf\\xe9.out: cannot open: No such file or directory"},
    {"ValidUtf8StaysPlot",
     &PLOT,
     {"caf\xc3\xa9.out"},
     {},
     1,
     "caf\xc3\xa9.out: cannot open: No such file or directory"},
    // The option's text is cut after 200 bytes, the quoted field after 80.
    {"LongOptionValueCutPattern",
     &PATTERN,
     {"--tone", "1000:" + LONG_VALUE + "x"},
     {},
     2,
     "--tone 1000:" + LONG_VALUE.substr(0, 195) + "...: '" + LONG_VALUE.substr(0, 80) +
         "...' is not a number"},
    {"LongOptionCutPlot",
     &PLOT,
     {"in.out", "--" + LONG_VALUE},
     {},
     2,
     "unknown option --" + LONG_VALUE.substr(0, 198) + "... (see sonabrik-plot --help)"},
    // An empty correction file ends where its first line was expected.
    {"EmptyEardrumFileAtLineOne",
     &PATTERN,
     {"--tone", "1000:60", "--field", "headphones", "--eardrum", "e.txt"},
     {{"e.txt", ""}},
     2,
     "correction file e.txt, line 1: the file ends before all its values are read"},
    {"OneFieldPlot",
     &PLOT,
     {"c.csv"},
     {{"c.csv", CSV_HEAD + "49\n"}},
     2,
     "c.csv:2: 1 field; the header has 3"},
    {"TinyNumberPattern",
     &PATTERN,
     {"--tone", "1000:1e-400"},
     {},
     2,
     "--tone 1000:1e-400: '1e-400' is beyond the range of numbers"},
    {"TinyNumberPlot",
     &PLOT,
     {"c.csv"},
     {{"c.csv", CSV_HEAD + "49,1.8,1e-400\n"}},
     2,
     "c.csv:2: level_db: '1e-400' is beyond the range of numbers"},
    // Trailing text after a number (read past the end of a search that
    // found no comma).
    {"TrailingLetterPattern",
     &PATTERN,
     {"--tone", "1000:60x"},
     {},
     2,
     "--tone 1000:60x: '60x' is not a number"},
    // A repeated option is refused, as sonabrik-pattern refuses one.
    {"OutputTwicePlot",
     &PLOT,
     {"in.out", "-o", "a.svg", "--output=b.svg"},
     {},
     2,
     "-o is given twice (see sonabrik-plot --help)"},
    {"OutputTwicePattern",
     &PATTERN,
     {"--tone", "1000:60", "-o", "a.csv", "--output=b.csv"},
     {},
     2,
     "--output is given twice (see sonabrik-pattern --help)"},
    // --help and --version write to standard output, which must be open.
    {"HelpToAClosedOutputPattern",
     &PATTERN,
     {"--help"},
     {{">&-", ""}},
     1,
     "standard output: cannot write: it was closed when the run began"},
    {"VersionToAClosedOutputPlot",
     &PLOT,
     {"--version"},
     {{">&-", ""}},
     1,
     "standard output: cannot write: it was closed when the run began"},
    {"StandardInputNamedPlot",
     &PLOT,
     {"-"},
     {{"<", "folder"}},
     1,
     "standard input: is a directory"},
};

void PrintTo(const message_case &c, std::ostream *os) {
  *os << c.name;
}

struct Messages : ::testing::TestWithParam<message_case> {};

TEST_P(Messages, OneLineAsTheTableSays) {
  const message_case &c = GetParam();
  temp_dir dir;
  start_how how;
  for (const auto &[name, bytes] : c.files) {
    if (name == ">&-") {
      how.close_stdout = true;
    } else if (name == "<") {
      // Standard input from a folder.
      fs::create_directory(dir.file(bytes));
      how.stdin_is = bytes.c_str();
    } else {
      write_bytes(dir.file(name), bytes);
    }
  }
  const program_result r = run(c.program->bin, c.args, dir.path, how, "");
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, std::string(c.program->name) + ": " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Messages, ::testing::ValuesIn(MESSAGE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Signals the parent ignores stay ignored, in the interactive program
// too: started with the keyboard interrupt ignored (as a background job of
// a shell without job control), it goes on through one and finishes.
TEST(IgnoredSignals, TheInteractiveProgramGoesOnThroughAnIgnoredInterrupt) {
  temp_dir dir, capture;
  const std::string answers = file_bytes(std::string(SONABRIK_SOURCE_DIR) + "/examples/tone.ans");
  run_setup setup;
  setup.program = SONABRIK_BIN;
  setup.ignored = {SIGINT};
  setup.held = true;
  setup.capture_dir = capture.path;
  running_program running = start_program({}, "", dir.path, setup);
  ASSERT_GT(running.pid, 0);
  // The first question: the program is running and waits for its answer.
  for (int wait = 0;
       wait < 2000 && file_bytes(running.err_path).find("default excit.out]") == std::string::npos;
       ++wait)
    ::usleep(5000);
  ::kill(running.pid, SIGINT);
  ::usleep(50000);
  // A program that ended at the interrupt has closed the pipe: the write is
  // refused.
  EXPECT_TRUE(write_input(running, answers));
  close_input(running);
  const program_result r = finish_program(running);
  ASSERT_NE(r.status, -1) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole table, as the golden case of the same answers has it.
  EXPECT_TRUE(file_bytes(dir.file("excit.out")) ==
              file_bytes(std::string(SONABRIK_SOURCE_DIR) +
                         "/tests/golden/cases/example-tone/expected/files/excit.out"));
}

} // namespace
