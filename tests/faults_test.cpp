// Faults: files that cannot be written or read, the keyboard interrupt at
// several points, and answer streams cut short at every line.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string INTERRUPTED = "\r\nExecution terminated because of CTRL-BREAK\r\n";

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FaultTest : ::testing::Test {
  TEMP_DIR dir;
  PROGRAM_RESULT run(const std::vector<std::string> &args, const std::vector<std::string> &lines) {
    return RUN_PROGRAM(args, ANSWERS(lines), dir.path);
  }
};

TEST_F(FaultTest, TableFileOnAFullDisk) {
  const auto r = run({"-q"}, {"/dev/full", "", "", "t", "h", "200,1000,200", "0", "0", "60", "60",
                              "60", "60", "60"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("  Error number 3002\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" in WTABHEAD "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, ""); // no report of a sound field: the run never got there
}

TEST_F(FaultTest, TableFileThatCannotBeCreated) {
  ::mkdir(dir.file("sub").c_str(), 0755);
  // A directory's name, and a name in a directory that does not exist.
  for (const std::string name : {"sub", "absent/excit.out"}) {
    const auto r = run({"-q", "-p"}, {name});
    EXPECT_EQ(r.status, 255) << name;
    EXPECT_NE(r.err.find("  Error number 3001\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" in MAIN "), std::string::npos) << r.err;
  }
  // A directory without write permission (root may write anywhere).
  if (::geteuid() != 0) {
    ::chmod(dir.file("sub").c_str(), 0555);
    const auto r = run({"-q", "-p"}, {"sub/excit.out"});
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(FILE_EXISTS(dir.file("sub/excit.out")));
  }
}

TEST_F(FaultTest, CorrectionFileThatExistsButCannotBeRead) {
  ::mkdir(dir.file("corr.d").c_str(), 0755);
  const auto r = run({"-q", "-p"}, {"", "", "h", "y", "corr.d"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(" in READ_THR  Error number 3004\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(READ_FILE(dir.file("excit.out")), TABLE_HEADER);
}

TEST_F(FaultTest, InterruptAtTheFirstQuestion) {
  const auto r = INTERRUPT_PROGRAM({}, "", dir.path, "default excit.out] \r\n");
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(FaultTest, InterruptInTheMiddleOfAStimulusDialogue) {
  const auto r = INTERRUPT_PROGRAM({}, ANSWERS({"", "p.dat", "lin", "", "t", "h", "200,1000,200"}),
                                   dir.path, "removed [0-50] ? \r\n");
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  // The report line had been written and is ended by the interrupt.
  EXPECT_EQ(r.out, "\r\nFree-field frontal : Shaw & middle ear correction used\r\n\r\n");
  EXPECT_EQ(READ_FILE(dir.file("excit.out")), TABLE_HEADER);
  const auto plot = RECORDS(READ_FILE(dir.file("p.dat")));
  ASSERT_EQ(plot.size(), 29u);
  EXPECT_EQ(plot.back(), "DATA");
}

TEST_F(FaultTest, InterruptDuringTheExcitationComputation) {
  // 2048 components: sorting and correcting them takes a few milliseconds of
  // processor time, the excitation computation after it some tens; the
  // interrupt comes once the program has spent 8 ms on the last answer.
  const auto r = INTERRUPT_PROGRAM(
      {"-p"},
      ANSWERS({"", "p.dat", "", "", "n", "w", "2", "20", "18000", "30", "100", "2600", "30"}),
      dir.path, " ]\r\n Pink(p) or white noise (w) or end of noises(e)? \r\n", "e\r\n", 8);
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  const std::string table = READ_FILE(dir.file("excit.out"));
  EXPECT_EQ(table.substr(0, TABLE_HEADER.size()), TABLE_HEADER);
  // Whatever rows were written are whole rows; the plot file has no trailer.
  EXPECT_EQ((table.size() - TABLE_HEADER.size()) % 33, 0u);
  const auto plot = RECORDS(READ_FILE(dir.file("p.dat")));
  ASSERT_FALSE(plot.empty());
  EXPECT_NE(plot.back(), "PLOT");
}

TEST_F(FaultTest, AnswersCutShortAtEveryLine) {
  WRITE_FILE(dir.file("c.dat"), "4\n125 250 500 1000\n0 1 3 6\n");
  const std::vector<std::string> all = {
      "t.out", "p.dat", "log", "h",    "y",         "c.dat", "m",  "h",   "100,1000,100",
      "1",     "300",   "1",   "1250", "60",        "60",    "60", "60",  "60",
      "60",    "60",    "60",  "60",   "60",        "w",     "1",  "100", "1000",
      "30",    "p",     "",    "30",   "100,10000", "e"};
  for (std::size_t n = 0; n < all.size(); ++n) {
    const std::vector<std::string> prefix(all.begin(), all.begin() + static_cast<long>(n));
    const auto r = run({"-q", "-p"}, prefix);
    EXPECT_EQ(r.status, 255) << n << " lines\n" << r.err;
    EXPECT_NE(r.err.find("  Error number -1\r\n"), std::string::npos) << n << r.err;
    if (n >= 1) {
      EXPECT_EQ(READ_FILE(dir.file("t.out")), TABLE_HEADER) << n;
    }
    if (n >= 3) {
      EXPECT_EQ(RECORDS(READ_FILE(dir.file("p.dat"))).size(), 30u) << n;
    }
  }
  // The whole stream is a complete run.
  const auto r = run({"-q", "-p"}, all);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RECORDS(READ_FILE(dir.file("p.dat"))).size(), 30u + 372u + 1u);
}

} // namespace
