// Faults: files that cannot be written or read, the keyboard interrupt at
// several points, and answer streams cut short at every line.
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string INTERRUPTED = "\r\nExecution terminated because of CTRL-BREAK\r\n";

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FaultTest : ::testing::Test {
  temp_dir dir;
  program_result run(const std::vector<std::string> &args, const std::vector<std::string> &lines) {
    return run_program(args, answer_text(lines), dir.path);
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
    EXPECT_FALSE(file_exists(dir.file("sub/excit.out")));
  }
}

TEST_F(FaultTest, CorrectionFileThatExistsButCannotBeRead) {
  ::mkdir(dir.file("corr.d").c_str(), 0755);
  const auto r = run({"-q", "-p"}, {"", "", "h", "y", "corr.d"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(" in READ_THR  Error number 3004\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(file_bytes(dir.file("excit.out")), TABLE_HEADER);
}

TEST_F(FaultTest, InterruptAtTheFirstQuestion) {
  const auto r = interrupt_program({}, "", dir.path, "default excit.out] \r\n");
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(FaultTest, InterruptInTheMiddleOfAStimulusDialogue) {
  const auto r =
      interrupt_program({}, answer_text({"", "p.dat", "lin", "", "t", "h", "200,1000,200"}),
                        dir.path, "removed [0-50] ? \r\n");
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  // The report line had been written and is ended by the interrupt.
  EXPECT_EQ(r.out, "\r\nFree-field frontal : Shaw & middle ear correction used\r\n\r\n");
  EXPECT_EQ(file_bytes(dir.file("excit.out")), TABLE_HEADER);
  const auto plot = records_of(file_bytes(dir.file("p.dat")));
  ASSERT_EQ(plot.size(), 29u);
  EXPECT_EQ(plot.back(), "DATA");
}

TEST_F(FaultTest, InterruptDuringTheExcitationComputation) {
  // The table file is a FIFO whose pipe holds 4096 bytes and is not read
  // while the rows come: the program blocks at the first table row that
  // does not fit, in the middle of the computation, and the interrupt comes
  // then.  2048 components from two white bands.
  const std::string fifo = dir.file("excit.out");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const running_program running =
      start_program({"-p", "-q"},
                    answer_text({"", "p.dat", "", "", "n", "w", "2", "20", "18000", "30", "100",
                                 "2600", "30", "e"}),
                    dir.path, run_setup{});
  const int fd = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::fcntl(fd, F_SETPIPE_SZ, 4096), 4096);
  // Full: the header and whole rows up to the last one that fits.
  const int full = 74 + (4096 - 74) / 33 * 33;
  int queued = 0;
  for (int waited_ms = 0; queued < full && waited_ms < 20000; ++waited_ms) {
    ASSERT_EQ(::ioctl(fd, FIONREAD, &queued), 0);
    if (queued < full) ::usleep(1000);
  }
  ASSERT_EQ(queued, full);
  ::kill(running.pid, SIGINT);
  // The rows queued in the pipe are read once the program has ended, so the
  // blocked row never arrives.
  const program_result r = finish_program(running);
  std::string table;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    table.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_EQ(r.status, 254);
  EXPECT_TRUE(ends_with(r.err, INTERRUPTED)) << r.err;
  // Whole rows only, fewer than a complete table; the plot file holds its
  // header and the rows of the points written so far, and no trailer.
  ASSERT_EQ(table.substr(0, TABLE_HEADER.size()), TABLE_HEADER);
  EXPECT_EQ(table.size(), static_cast<std::size_t>(full));
  const std::size_t rows = (table.size() - TABLE_HEADER.size()) / 33;
  const auto plot = records_of(file_bytes(dir.file("p.dat")));
  EXPECT_EQ(plot.size(), 29u + rows);
  EXPECT_NE(plot.back(), "PLOT");
}

TEST_F(FaultTest, AnswersCutShortAtEveryLine) {
  write_bytes(dir.file("c.dat"), "4\n125 250 500 1000\n0 1 3 6\n");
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
      EXPECT_EQ(file_bytes(dir.file("t.out")), TABLE_HEADER) << n;
    }
    if (n >= 3) {
      EXPECT_EQ(records_of(file_bytes(dir.file("p.dat"))).size(), 30u) << n;
    }
  }
  // The whole stream is a complete run.
  const auto r = run({"-q", "-p"}, all);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(records_of(file_bytes(dir.file("p.dat"))).size(), 30u + 372u + 1u);
}

} // namespace
