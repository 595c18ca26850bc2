// Reliability: closed standard streams, levels the computation cannot
// carry, the file-size limit, a full disk, a non-blocking answer pipe, and
// operating-system faults injected at every read and write of a whole run.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stimulus of the typical run: harmonics 200 to 1000 Hz at 60 dB.
const std::vector<std::string> TONE = {"t",  "h",  "200,1000,200", "0",  "0",
                                       "60", "60", "60",           "60", "60"};
// One component at the given frequency and level (an inharmonic tone of
// one component).
std::vector<std::string> one_component(const std::string &freq, const std::string &level) {
  return {"t", "i", "1", freq, level};
}

const std::vector<std::string> TYPICAL = std::vector<std::string>{"", "none", ""} + TONE;

// Whole records only: the text is empty or ends with a record's CR LF.
bool whole_records(const std::string &text) {
  return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

bool starts_with(const std::string &s, const std::string &head) {
  return s.compare(0, head.size(), head) == 0;
}

// The table's rows: the records after the two header lines.
std::vector<std::string> table_rows(const std::string &table) {
  if (!starts_with(table, TABLE_HEADER)) return {};
  return records_of(table.substr(TABLE_HEADER.size()));
}

// The level field of a table row "(1X,3F10.1)": characters 22 to 31.
std::string level_field(const std::string &row) {
  return row.size() == 31 ? row.substr(21, 10) : std::string();
}

// The value of a field that shows a number: blanks, then the number to the
// field's end.  A field filled with '*', '+', '-' or '?' shows none.
bool field_value(const std::string &field, double &value) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  char *end = nullptr;
  value = std::strtod(field.c_str() + start, &end);
  return end == field.c_str() + field.size() && end != field.c_str() + start;
}

struct ReliabilityTest : ::testing::Test {
  temp_dir dir;
  std::string file(const std::string &name) { return file_bytes(dir.file(name)); }
  void remove(const std::string &name) { ::unlink(dir.file(name).c_str()); }
  program_result run(const std::vector<std::string> &args, const std::vector<std::string> &lines,
                     const run_setup &setup = {}) {
    return run_program(args, answer_text(lines), dir.path, setup);
  }
};

// --- Closed standard streams -------------------------------------------

TEST_F(ReliabilityTest, ClosedStandardStreamIsNeverTakenByAFile) {
  // The same runs with every stream open give what each stream would get.
  const auto clean = run({"-q"}, TYPICAL);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string clean_table = file("excit.out");
  ASSERT_EQ(table_rows(clean_table).size(), 372u);
  const std::vector<std::string> cut_after_name = {"excit.out"};

  struct test_case {
    const char *what;
    std::vector<int> closed;
    std::vector<std::string> args;
    std::vector<std::string> answers;
    int status;
    std::string table; // the table file's whole content afterwards
    std::string out;   // standard output, when it is open
    std::string err;   // a piece of standard error, when it is open
  };
  const std::vector<test_case> cases = {
      // The table file would be descriptor 1 and receive the sound-field report.
      {"standard output closed", {1}, {"-q"}, TYPICAL, 0, clean_table, "", clean.err},
      // The first echo line would be refused, or with -p the table file would
      // be descriptor 2 and receive the failure report of the cut answers.
      {"standard error closed", {2}, {"-q"}, TYPICAL, 0, clean_table, clean.out, ""},
      {"standard error closed, answers cut",
       {2},
       {"-q", "-p"},
       cut_after_name,
       255,
       TABLE_HEADER,
       "",
       ""},
      // No answers at all: the end of the input, not a refused read.
      {"standard input closed", {0}, {"-q", "-p"}, {}, 255, "", "", "  Error number -1\r\n"},
  };
  for (const test_case &c : cases) {
    remove("excit.out");
    run_setup setup;
    setup.closed = c.closed;
    const auto r = run(c.args, c.answers, setup);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_EQ(file("excit.out"), c.table) << c.what;
    const bool out_open = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
    const bool err_open = std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end();
    if (out_open) {
      EXPECT_EQ(r.out, c.out) << c.what;
    }
    if (err_open) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
    }
  }
  // With standard input closed nothing was opened.
  EXPECT_FALSE(file_exists(dir.file("excit.out")));
}

// --- Levels the computation cannot carry --------------------------------

TEST_F(ReliabilityTest, LevelsOutsideTheComputationsRangeAreRefused) {
  // Over headphones without a correction file only the middle-ear
  // correction is added: -2.6 dB at 1000 Hz (a point of its table).
  write_bytes(dir.file("c.dat"), "3\n500 1000 2000\n1e300 1e300 1e300\n");
  const std::vector<std::string> headphones = {"", "none", "h", "n"};
  const std::vector<std::string> with_file = {"", "none", "h", "y", "c.dat"};
  const std::string tail = " dB, outside -1000 to 1000 dB: stopping ...\r\n";
  struct test_case {
    std::vector<std::string> answers;
    std::string message; // empty: the run goes through
  };
  const std::vector<test_case> cases = {
      // 1e400 reads as infinity; the field of an infinite value is all '+'.
      {{"", "none", "", "t", "h", "200,1000,200", "0", "0", "60", "60", "1e400", "60", "60"},
       "The component at   600.0 Hz has the level ++++++++++" + tail},
      {headphones + one_component("1000", "-1e400"),
       "The component at  1000.0 Hz has the level ----------" + tail},
      // Finite, but too wide for the field.
      {headphones + one_component("1000", "1e308"),
       "The component at  1000.0 Hz has the level **********" + tail},
      // Just outside the bounds: 1002.7 - 2.6 and -997.5 - 2.6.
      {headphones + one_component("1000", "1002.7"),
       "The component at  1000.0 Hz has the level     1000.1" + tail},
      {headphones + one_component("1000", "-997.5"),
       "The component at  1000.0 Hz has the level    -1000.1" + tail},
      // A correction file whose corrections are all 1e300: the quadratic
      // through three equal values is that value.
      {with_file + one_component("1000", "60"),
       "The component at  1000.0 Hz has the level **********" + tail},
      // Just inside: 999.9 and -999.9 dB after the correction.
      {headphones + one_component("1000", "1002.5"), ""},
      {headphones + one_component("1000", "-997.3"), ""},
  };
  for (const test_case &c : cases) {
    const auto r = run({"-q", "-p"}, c.answers);
    const std::string what = c.answers[c.answers.size() - 1];
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    const std::string table = file("excit.out");
    if (!c.message.empty()) {
      EXPECT_EQ(r.err, c.message) << what;
      EXPECT_EQ(table, TABLE_HEADER) << what;
      continue;
    }
    EXPECT_EQ(r.err, "") << what;
    const auto rows = table_rows(table);
    ASSERT_EQ(rows.size(), 372u) << what;
    for (const auto &row : rows) {
      double v = 0;
      ASSERT_TRUE(field_value(level_field(row), v)) << what << ": " << row;
      // One component: its level per ERB is its own level, 999.9 dB at most.
      EXPECT_GE(v, -100.0) << row;
      EXPECT_LE(v, 999.9) << row;
    }
    // At -999.9 dB every point is below the floor of -100 dB.
    if (what == "-997.3") {
      EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const std::string &row) {
        return level_field(row) == "    -100.0";
      }));
    }
  }
}

// --- A byte-order mark before a correction file ------------------------

// The library (sonabrik-pattern, Python) passes over a UTF-8 byte-order
// mark before a correction file's first line; the interactive program
// reads the file as it always has, the mark in the count's field: error
// 2514, a bad character in an integer (docs/dialogue.md), at line 1.
TEST_F(ReliabilityTest, CorrectionFileWithAByteOrderMarkIsReadAsEver) {
  const std::string values = "3\n500 1000 2000\n0 1 2\n";
  write_bytes(dir.file("plain.dat"), values);
  write_bytes(dir.file("mark.dat"), "\xEF\xBB\xBF" + values);
  const auto answers = [](const std::string &name) {
    return std::vector<std::string>{"", "none", "h", "y", name} + one_component("1000", "60");
  };
  const auto plain = run({"-q", "-p"}, answers("plain.dat"));
  EXPECT_EQ(plain.status, 0) << plain.err;
  const auto marked = run({"-q", "-p"}, answers("mark.dat"));
  EXPECT_EQ(marked.status, 255);
  EXPECT_NE(marked.err.find(" Error number 2514\r\n"), std::string::npos) << marked.err;
  EXPECT_NE(marked.err.find(" at line 1 of the correction file mark.dat\r\n"), std::string::npos)
      << marked.err;
}

// --- The file-size limit and a full disk --------------------------------

// The table of the typical run cut after the given number of rows.
std::string table_cut(const std::string &table, std::size_t rows) {
  return table.substr(0, TABLE_HEADER.size() + 33 * rows);
}

TEST_F(ReliabilityTest, FileSizeLimitEndsInTheFailureReportWithWholeRows) {
  const auto clean = run({"-q", "-p"}, TYPICAL);
  ASSERT_EQ(clean.status, 0);
  const std::string clean_table = file("excit.out");
  // The header is 74 bytes and a row 33: 8192 bytes (ulimit -f 8) hold 246
  // rows exactly; 8000 bytes hold 240 rows and 6 bytes of the next one.
  struct test_case {
    long long limit;
    std::size_t rows;
  };
  for (const test_case c : {test_case{8192, 246}, test_case{8000, 240}}) {
    remove("excit.out");
    run_setup setup;
    setup.file_limit = c.limit;
    const auto r = run({"-q", "-p"}, TYPICAL, setup);
    EXPECT_EQ(r.status, 255) << c.limit;
    EXPECT_NE(r.err.find(" in WTABROW  Error number 3002\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(File too large)\r\n"), std::string::npos) << r.err;
    EXPECT_EQ(file("excit.out"), table_cut(clean_table, c.rows)) << c.limit;
  }
}

TEST_F(ReliabilityTest, FullDiskLeavesWholeRecordsOnly) {
  const std::vector<std::string> answers = std::vector<std::string>{"", "p.dat", "", ""} + TONE;
  const auto clean = run({"-q", "-p"}, answers);
  ASSERT_EQ(clean.status, 0);
  const std::string clean_table = file("excit.out");
  const std::string clean_plot = file("p.dat");
  // The disk has room for 5000 bytes: the table header (74), the plot
  // header (29 records, 543 bytes), then rows of 33 and 27 bytes in turn;
  // the 4383 bytes left take 73 pairs (4380) and 3 bytes of the 74th table
  // row.
  ASSERT_EQ(clean_plot.find("DATA\r\n"), 543u - 6u);
  remove("excit.out");
  remove("p.dat");
  run_setup setup;
  setup.env = fault_plan_env("full 5000");
  const auto r = run({"-q", "-p"}, answers, setup);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(" in WTABROW  Error number 3002\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(No space left on device)\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(file("excit.out"), table_cut(clean_table, 73));
  EXPECT_EQ(file("p.dat"), clean_plot.substr(0, 543 + 27 * 73));
}

// A small file system of its own, where the machine allows mounting one.
struct small_tmpfs {
  std::string path;
  bool mounted = false;
  small_tmpfs(const std::string &where, const char *size) : path(where) {
    ::mkdir(path.c_str(), 0755);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
  }
  ~small_tmpfs() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
};

TEST_F(ReliabilityTest, FullTmpfsLeavesWholeRecordsOnly) {
  const auto clean = run({"-q", "-p"}, TYPICAL);
  ASSERT_EQ(clean.status, 0);
  const std::string clean_table = file("excit.out");
  small_tmpfs disk(dir.file("disk"), "size=8k");
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here; the fault seam covers it";
  // Two pages of 4096 bytes, one taken by another file: the table gets 4096
  // bytes, the header (74) and 121 rows (3993), and the disk fills 29 bytes
  // into row 122.
  write_bytes(disk.path + "/other", "x");
  run_setup setup;
  setup.capture_dir = dir.path;
  const auto r = run_program({"-q", "-p"}, answer_text(TYPICAL), disk.path, setup);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(" in WTABROW  Error number 3002\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(No space left on device)\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(file_bytes(disk.path + "/excit.out"), table_cut(clean_table, 121));
}

// --- A non-blocking answer pipe ------------------------------------------

TEST_F(ReliabilityTest, NonBlockingPipeWithBurstsOfAnswers) {
  const std::vector<std::string> answers = std::vector<std::string>{"", "p.dat", "lin", ""} + TONE;
  const auto clean = run({"-q"}, answers);
  ASSERT_EQ(clean.status, 0);
  const std::string clean_table = file("excit.out");
  const std::string clean_plot = file("p.dat");
  remove("excit.out");
  remove("p.dat");
  // Seven bytes at a time, 5 ms apart: the program finds the pipe empty
  // between bursts, and in the middle of answer lines.
  run_setup setup;
  setup.burst = 7;
  setup.burst_gap_ms = 5;
  const auto r = run({"-q"}, answers, setup);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, clean.err);
  EXPECT_EQ(r.out, clean.out);
  EXPECT_EQ(file("excit.out"), clean_table);
  EXPECT_EQ(file("p.dat"), clean_plot);
}

// --- Faults injected at every read and write of a complete run ------------

// The failure report of a failed read or write, alone: an empty line, the
// line naming the statement, its operation and the error number, and one
// line in words.
bool is_failure_report(const std::string &text, const std::string &number) {
  const std::string start = "\r\nError at line ";
  if (!starts_with(text, start)) return false;
  std::size_t p = start.size();
  const std::size_t digits = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
  if (p == digits || text.compare(p, 4, " in ") != 0) return false;
  p += 4;
  const std::size_t name = p;
  while (p < text.size() && ((text[p] >= 'A' && text[p] <= 'Z') || text[p] == '_')) ++p;
  const std::string rest = "  Error number " + number + "\r\n";
  if (p == name || text.compare(p, rest.size(), rest) != 0) return false;
  p += rest.size();
  const std::size_t words_end = text.find("\r\n", p);
  return words_end != std::string::npos && words_end > p && words_end + 2 == text.size() &&
         text.find('\n', p) == words_end + 1;
}

// Standard output of a failed run: empty, or the report records written
// before the failure, ended by the CR LF the failure adds.
bool report_prefix(const std::string &out, const std::string &clean_out) {
  if (out.empty()) return true;
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return false;
  const std::string written = out.substr(0, out.size() - 2);
  return starts_with(clean_out, written) && clean_out.compare(written.size(), 2, "\r\n") == 0;
}

TEST_F(ReliabilityTest, EveryInjectedFaultIsRetriedOrReportedWithWholeRecords) {
  // Headphones with a correction file and a plot file: every stream of the
  // program is read or written.
  const std::string correction = "3\n500 1000 2000\n1 2 3\n";
  const std::string answers =
      answer_text(std::vector<std::string>{"", "p.dat", "", "h", "y", "c.dat"} + TONE);
  const std::vector<std::string> args = {"-q"};
  write_bytes(dir.file("c.dat"), correction);
  const auto clean = run_program(args, answers, dir.path, {});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string clean_table = file("excit.out");
  const std::string clean_plot = file("p.dat");

  // The seam counts the calls of a clean run, which it leaves unchanged.
  run_setup counting;
  counting.env = fault_plan_env("", dir.file("counts"));
  const auto counted = run_program(args, answers, dir.path, counting);
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(counted.err, clean.err);
  EXPECT_EQ(counted.out, clean.out);
  EXPECT_EQ(file("excit.out"), clean_table);
  long reads = 0, writes = 0;
  ASSERT_EQ(std::sscanf(file("counts").c_str(), "%ld %ld", &reads, &writes), 2);
  // At least the answers and the correction file; every record written.
  ASSERT_GE(reads, 2);
  ASSERT_GE(writes, 2 + 30 + 2 * 372 + 1);

  struct fault {
    std::string op;
    long n;
    std::string kind;
  };
  // Every kind at every read, and at every write up to the first rows and
  // from the last rows on (the echo lines, the reports, the headers, the
  // trailer, the end of the report line).  The writes in between are the
  // rows of the two files, alike but for their place: each takes one kind,
  // in turn.
  const std::vector<std::string> kinds = {"ENOSPC", "EIO", "EAGAIN", "EINTR", "SHORT", "TORN"};
  std::vector<fault> faults;
  for (long n = 1; n <= reads; ++n)
    for (std::size_t k = 0; k + 1 < kinds.size(); ++k) faults.push_back({"read", n, kinds[k]});
  for (long n = 1; n <= writes; ++n) {
    if (n <= 60 || n > writes - 10) {
      for (const auto &kind : kinds) faults.push_back({"write", n, kind});
    } else {
      faults.push_back({"write", n, kinds[static_cast<std::size_t>(n) % kinds.size()]});
    }
  }

  // Several runs at a time, each in a directory of its own.
  const unsigned slots = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<temp_dir> dirs(slots);
  for (const auto &d : dirs) write_bytes(d.file("c.dat"), correction);
  std::size_t failures = 0;
  for (std::size_t first = 0; first < faults.size() && failures < 10; first += slots) {
    std::vector<running_program> running;
    for (std::size_t k = 0; k < slots && first + k < faults.size(); ++k) {
      const fault &f = faults[first + k];
      ::unlink(dirs[k].file("excit.out").c_str());
      ::unlink(dirs[k].file("p.dat").c_str());
      run_setup setup;
      setup.env = fault_plan_env(f.op + " " + std::to_string(f.n) + " " + f.kind);
      running.push_back(start_program(args, answers, dirs[k].path, setup));
    }
    for (std::size_t k = 0; k < running.size(); ++k) {
      const fault &f = faults[first + k];
      const auto r = finish_program(running[k]);
      const std::string table = file_bytes(dirs[k].file("excit.out"));
      const std::string plot = file_bytes(dirs[k].file("p.dat"));
      const std::string what = f.op + " " + std::to_string(f.n) + " " + f.kind;
      const bool retried = f.kind == "EAGAIN" || f.kind == "EINTR" || f.kind == "SHORT";
      const std::size_t before = failures;
      if (retried) {
        // The run is the clean run.
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(r.err, clean.err) << what;
        EXPECT_EQ(r.out, clean.out) << what;
        EXPECT_EQ(table, clean_table) << what;
        EXPECT_EQ(plot, clean_plot) << what;
        failures += r.status != 0 || r.err != clean.err || r.out != clean.out ||
                    table != clean_table || plot != clean_plot;
      } else {
        // The failure report ends standard error; what came before it, and
        // every file, is the clean run's content cut after a whole record.
        const std::size_t at = r.err.rfind("\r\nError at line ");
        const std::string head = at == std::string::npos ? r.err : r.err.substr(0, at);
        const std::string tail = at == std::string::npos ? "" : r.err.substr(at);
        const bool reported = is_failure_report(tail, f.op == "write" ? "3002" : "3004");
        const bool whole = starts_with(clean.err, head) && whole_records(head) &&
                           starts_with(clean_table, table) && whole_records(table) &&
                           starts_with(clean_plot, plot) && whole_records(plot) &&
                           report_prefix(r.out, clean.out);
        EXPECT_EQ(r.status, 255) << what;
        EXPECT_TRUE(reported) << what << "\n" << r.err;
        EXPECT_TRUE(whole) << what << "\nerr: " << r.err << "\nout: " << r.out
                           << "\ntable bytes: " << table.size() << "\nplot bytes: " << plot.size();
        failures += r.status != 255 || !reported || !whole;
      }
      if (failures > before) ADD_FAILURE() << "first failing fault: " << what;
    }
  }
}

} // namespace
