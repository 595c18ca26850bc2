// sonabrik-pattern's readers as streams: components files whose columns
// are found by name, and inputs without an end (devices, endless lines)
// that must end promptly with one message, whatever they hold.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string CASES = std::string(SONABRIK_SOURCE_DIR) + "/tests/golden/cases/";

// Runs the program in `cwd`; standard input is the file `input_file` when
// given, else a pipe fed with `piped`; SONABRIK_THREADS is `threads` when
// given.  The run is killed after 20 s (status -1).  Unless GCC's address
// or thread sanitizer (which need a vast address space) is in, the address
// space is bounded at 2 GiB, so that an input read without a bound ends in
// a failed allocation instead of taking the machine's memory.
program_result run(const std::vector<std::string> &args, const std::string &cwd,
                   const std::string &input_file, const std::string &piped = "",
                   const char *threads = nullptr) {
  temp_dir capture;
  run_setup setup;
  setup.capture_dir = capture.path;
  setup.input_file = input_file;
  setup.piped = input_file.empty();
  setup.kill_after_s = 20;
  if (threads != nullptr) setup.env.push_back(std::string("SONABRIK_THREADS=") + threads);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  setup.address_limit = 2LL << 30;
#endif
  return run_program(args, piped, cwd, setup);
}

// ---- Inputs without a bound: status 2, one message naming file, line and
// what is wrong, no output file.

struct endless_case {
  const char *name;
  std::vector<std::string> args;
  std::string input_file; // standard input
  std::string expected;   // the whole message
};

const std::string TONE = "--tone=1000:60";

const std::vector<endless_case> ENDLESS_CASES = {
    {"ZeroDeviceAsComponents",
     {"--components", "/dev/zero"},
     "/dev/null",
     "sonabrik-pattern: /dev/zero:1: a line longer than 65536 bytes: not a components file?\n"},
    {"FullDeviceAsComponents",
     {"--components", "/dev/full"},
     "/dev/null",
     "sonabrik-pattern: /dev/full:1: a line longer than 65536 bytes: not a components file?\n"},
    {"ZeroDeviceAsStandardInput",
     {"--components", "-"},
     "/dev/zero",
     "sonabrik-pattern: (standard input):1: a line longer than 65536 bytes: not a components "
     "file?\n"},
    {"ZeroDeviceAsEardrumFile",
     {TONE, "--field", "headphones", "--eardrum", "/dev/zero"},
     "/dev/null",
     "sonabrik-pattern: correction file /dev/zero, line 1: a line is longer than 1024 "
     "characters\n"},
    {"FullDeviceAsEardrumFile",
     {TONE, "--field", "headphones", "--eardrum", "/dev/full"},
     "/dev/null",
     "sonabrik-pattern: correction file /dev/full, line 1: a line is longer than 1024 "
     "characters\n"},
};

void PrintTo(const endless_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternEndless : ::testing::TestWithParam<endless_case> {};

TEST_P(PatternEndless, EndsPromptlyWithStatusTwoAndOneMessage) {
  const endless_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-o", "out.csv"});
  const program_result r = run(args, dir.path, c.input_file);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, c.expected);
  EXPECT_FALSE(file_exists(dir.file("out.csv")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PatternEndless, ::testing::ValuesIn(ENDLESS_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// A components file refused with status 2, and the message naming file,
// line and text.
struct refused_case {
  const char *name;
  std::string file;
  std::string expected;
};

void PrintTo(const refused_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternRefused : ::testing::TestWithParam<refused_case> {};

TEST_P(PatternRefused, StatusTwoNamingFileLineAndText) {
  const refused_case &c = GetParam();
  temp_dir dir;
  write_bytes(dir.file("c.csv"), c.file);
  const program_result r = run({"--components", "c.csv", "-o", "out.csv"}, dir.path, "/dev/null");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, c.expected);
  EXPECT_FALSE(file_exists(dir.file("out.csv")));
}

// Lines and names beyond their bound, in files of a few hundred kilobytes
// (in a batch of such names the patterns' text grows a hundredfold).

std::string long_name_batch() {
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 30; ++i) csv += std::string(10000, 'a') + std::to_string(i) + ",1000,60\n";
  return csv;
}

const std::vector<refused_case> BOUND_CASES = {
    {"NameOf10000Bytes", long_name_batch(),
     "sonabrik-pattern: c.csv:2: the stimulus name '" + std::string(80, 'a') +
         "...' is longer than 1024 bytes\n"},
    {"NameOf1025Bytes",
     "stimulus,frequency_hz,level_db\nx,1000,60\n" + std::string(1025, 'b') + ",1000,60\n",
     "sonabrik-pattern: c.csv:3: the stimulus name '" + std::string(80, 'b') +
         "...' is longer than 1024 bytes\n"},
    {"LineOf70000BytesInAnIgnoredColumn",
     "frequency_hz,level_db,note\n1000,60,x\n1050,60," + std::string(70000, 'n') + "\n",
     "sonabrik-pattern: c.csv:3: a line longer than 65536 bytes: not a components file?\n"},
    {"HeaderWithoutLineEndBeyondTheBound", std::string(200000, 'h'),
     "sonabrik-pattern: c.csv:1: a line longer than 65536 bytes: not a components file?\n"},
    {"NulByte", std::string("frequency_hz,level_db\n1000,6\0", 29) + "0\n",
     "sonabrik-pattern: c.csv:2: a NUL byte: not a text file, not a components file?\n"},
};

INSTANTIATE_TEST_SUITE_P(Bounds, PatternRefused, ::testing::ValuesIn(BOUND_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Components files as people write them: every form below describes
// the golden case free-1000-1050hz (1000 Hz at 60 dB, 1050 Hz at
// 59.944444 dB) and gives its table byte for byte.

struct form_case {
  const char *name;
  std::string file;
};

const std::vector<form_case> FORM_CASES = {
    {"ColumnsInOtherOrder", "level_db,frequency_hz\n60,1000\n59.944444,1050\n"},
    // What pandas' to_csv writes: an unnamed index column first.
    {"PandasIndexColumn", ",frequency_hz,level_db\n0,1000,60\n1,1050,59.944444\n"},
    {"OtherColumnsIgnored",
     "note,frequency_hz,phase,level_db\nfirst,1000,0.5,60\nsecond,1050,x,59.944444\n"},
    {"SpacesAroundFields", " frequency_hz , level_db \n 1000 ,60\n1050,  59.944444  \n"},
    {"TrailingEmptyLines", "frequency_hz,level_db\n1000,60\n1050,59.944444\n\n\n  \n"},
    {"CrLf", "frequency_hz,level_db\r\n1000,60\r\n1050,59.944444\r\n\r\n"},
    {"TabSeparated", "frequency_hz\tlevel_db\n1000\t60\n1050\t59.944444\n"},
    {"TabSeparatedWithSpacesAndCommaInAColumn",
     "level_db \t note\tfrequency_hz\r\n60\ta, b\t 1000\r\n59.944444\t\t1050\r\n"},
};

void PrintTo(const form_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternForms : ::testing::TestWithParam<form_case> {};

TEST_P(PatternForms, TheGoldenTableFromAFileAndFromAPipe) {
  const form_case &c = GetParam();
  temp_dir dir;
  write_bytes(dir.file("c.csv"), c.file);
  const std::string expected = file_bytes(CASES + "free-1000-1050hz/expected/files/excit.out");
  const program_result file =
      run({"--components", "c.csv", "--format", "table"}, dir.path, "/dev/null");
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_TRUE(file.out == expected);
  const program_result pipe = run({"--components", "-", "--format", "table"}, dir.path, "", c.file);
  EXPECT_EQ(pipe.status, 0) << pipe.err;
  EXPECT_TRUE(pipe.out == expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, PatternForms, ::testing::ValuesIn(FORM_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// A batch whose columns are in another order, tab-separated, with an index
// column, gives the bytes of the plain CSV batch; so do its rows scattered
// (one stimulus's rows among another's), read from a file and from a pipe.
TEST(PatternForms, BatchColumnsByNameAndScatteredRowsFromAPipe) {
  temp_dir dir;
  write_bytes(dir.file("plain.csv"), "stimulus,frequency_hz,level_db\n"
                                     "b,1000,60\nb,2000,40\na,505,50\n");
  const std::vector<std::string> forms = {
      "\tlevel_db\tstimulus\tfrequency_hz\n0\t60\tb\t1000\n1\t40\tb\t2000\n2\t50\ta\t505\n",
      "stimulus,frequency_hz,level_db\nb,1000,60\na,505,50\nb,2000,40\n",
      "frequency_hz,stimulus,level_db\r\n1000,b,60\r\n505,a,50\r\n2000,b,40\r\n\r\n",
  };
  const program_result plain = run({"--components", "plain.csv"}, dir.path, "/dev/null");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "stimulus,frequency_hz,erb_number,level_db");
  for (const std::string &form : forms) {
    write_bytes(dir.file("b.csv"), form);
    for (const char *jobs : {"1", "3"}) {
      const program_result file =
          run({"--components", "b.csv", "--jobs", jobs}, dir.path, "/dev/null");
      EXPECT_EQ(file.status, 0) << file.err;
      EXPECT_TRUE(file.out == plain.out) << form;
      const program_result pipe = run({"--components", "-", "--jobs", jobs}, dir.path, "", form);
      EXPECT_EQ(pipe.status, 0) << pipe.err;
      EXPECT_TRUE(pipe.out == plain.out) << form;
    }
  }
}

// ---- Still refused, naming file, line and text.

const std::vector<refused_case> REFUSED_CASES = {
    {"MissingColumn", ",frequency_hz,level\n0,1000,60\n",
     "sonabrik-pattern: c.csv:1: the header ',frequency_hz,level' has no column level_db (a "
     "components file's header is frequency_hz,level_db, or stimulus,frequency_hz,level_db for "
     "a batch, the columns in any order)\n"},
    {"ColumnTwice", "frequency_hz,level_db,level_db\n1000,60,60\n",
     "sonabrik-pattern: c.csv:1: the header 'frequency_hz,level_db,level_db' names the column "
     "level_db twice\n"},
    {"ShortRow", ",frequency_hz,level_db\n0,1000,60\n1,1050\n",
     "sonabrik-pattern: c.csv:3: 2 fields where 3 are expected: '1,1050'\n"},
    {"NotANumberInTsv", "frequency_hz\tlevel_db\n1000\t60\n1050\t59,9\n",
     "sonabrik-pattern: c.csv:3: '59,9' is not a number (a decimal comma? write 59.9)\n"},
    {"EmptyLineBeforeARow", "frequency_hz,level_db\n1000,60\r\n\r\n1050,60\r\n",
     "sonabrik-pattern: c.csv:3: empty line where a row is expected\n"},
};

INSTANTIATE_TEST_SUITE_P(Forms, PatternRefused, ::testing::ValuesIn(REFUSED_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// A batch refused at its last row, long after its first patterns were
// made: no output file, and to standard output nothing either while the
// text before it is small.
TEST(PatternStream, ABadLastRowLeavesNoOutput) {
  temp_dir dir;
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 2000; ++i) csv += "s" + std::to_string(i) + ",1000,60\n";
  csv += "last,1000,6O\n";
  write_bytes(dir.file("b.csv"), csv);
  for (const char *jobs : {"1", "4"}) {
    const program_result file =
        run({"--components", "b.csv", "--jobs", jobs, "-o", "out.csv"}, dir.path, "/dev/null");
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.err, "sonabrik-pattern: b.csv:2002: '6O' is not a number\n");
    EXPECT_FALSE(file_exists(dir.file("out.csv")));
  }
  csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 150; ++i) csv += "s" + std::to_string(i) + ",1000,60\n";
  write_bytes(dir.file("b.csv"), csv + "last,1000,6O\n");
  const program_result out = run({"--components", "b.csv"}, dir.path, "/dev/null");
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err, "sonabrik-pattern: b.csv:152: '6O' is not a number\n");
  EXPECT_EQ(out.out, "");
}

// The worst case (2048 components) and a batch of long stimuli, with the
// sums of each allowed 1, 2 and 15 threads and the batch on 1 and 4: the
// same bytes, in every format that writes numbers.
TEST(PatternThreads, TheSameBytesOnAnyNumberOfThreads) {
  temp_dir dir;
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 700; ++k)
      csv.append("s")
          .append(std::to_string(i))
          .append(",")
          .append(std::to_string(30 + 17 * k + i))
          .append(",")
          .append(std::to_string(20 + (k * 7 + i) % 60))
          .append("\n");
  write_bytes(dir.file("b.csv"), csv);
  const std::vector<std::vector<std::string>> runs = {
      {"--white", "20:18000:40", "--white", "100:2600:40", "--format", "table"},
      {"--white", "20:18000:40", "--white", "100:2600:40", "--format", "json"},
      {"--components", "b.csv", "--jobs", "1"},
      {"--components", "b.csv", "--jobs", "4", "--format", "tsv"},
  };
  for (const auto &args : runs) {
    const program_result one = run(args, dir.path, "/dev/null", "", "1");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GT(one.out.size(), 10000u);
    for (const char *threads : {"2", "15"}) {
      const program_result many = run(args, dir.path, "/dev/null", "", threads);
      EXPECT_EQ(many.status, 0) << many.err;
      EXPECT_TRUE(many.out == one.out) << args[1] << " " << threads;
    }
  }
}

// A batch written to a device that takes nothing: the first failed write
// ends the run with status 1, on one thread and on several, while the
// stimuli after it are being read and computed.
TEST(PatternStream, AFailedWriteEndsABatch) {
  temp_dir dir;
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 500; ++i) csv += "s" + std::to_string(i) + ",1000,60\n";
  write_bytes(dir.file("b.csv"), csv);
  for (const char *jobs : {"1", "6"}) {
    const program_result r =
        run({"--components", "b.csv", "--jobs", jobs, "-o", "/dev/full"}, dir.path, "/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sonabrik-pattern: /dev/full: cannot write: No space left on device\n");
  }
}

} // namespace
