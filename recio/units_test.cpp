/*
 * Runs short dialogues inside the test process and compares the exit status and the exact bytes
 * that reach the console, the report stream and files on disk. The Streams tests pin carriage
 * control and the line end that a stop adds; the Files tests pin when a file is created, replaced
 * or left alone, and which error number a refused operation reports. Each lambda is the body of
 * one run, which ends at STOP, at a failure or by simply returning.
 */
#include "recio/record.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The first character of a REPORT_OUT record is control and is not printed: blank gives CR LF
// before the text, 0 gives two, 1 gives form feed and CR, + gives CR alone, and - gives nothing,
// so "none" joins "over". Line ends come before the text, so the last CR LF is the one STOP adds.
TEST(Streams, ReportOutCarriageControl) {
  auto r = run_dialogue("", [] {
    WRITE(REPORT_OUT, "(' Free-field diffuse & middle ear correction',/)");
    WRITE(REPORT_OUT, "('0double')");
    WRITE(REPORT_OUT, "('1page')");
    WRITE(REPORT_OUT, "('+over')");
    WRITE(REPORT_OUT, "('-none')");
    STOP();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "\r\nFree-field diffuse & middle ear correction\r\n"
                      "\r\n\r\ndouble\f\rpage\rovernone\r\n");
  // The same template on the console: every record ends with CR LF.
  r = run_dialogue("", [] { WRITE(CONSOLE_OUT, "(' Free-field diffuse',/)"); });
  EXPECT_EQ(r.console, " Free-field diffuse\r\n\r\n");
  EXPECT_EQ(r.report, "");
}

TEST(Streams, NothingPendingNoClosingLine) {
  auto r = run_dialogue("", [] {
    WRITE(REPORT_OUT, "(/)"); // two empty records: CR LF twice, nothing pending
    STOP();
  });
  EXPECT_EQ(r.report, "\r\n\r\n");
  r = run_dialogue("", [] { STOP(); });
  EXPECT_EQ(r.report, "");
  EXPECT_EQ(r.console, "");
}

// The failed READ does not return, so no STOP is needed here, and the failure itself must end the
// open line.
TEST(Streams, FailureEndsPendingReportLine) {
  auto r = run_dialogue("", [] {
    WRITE(REPORT_OUT, "(' Headphones:')");
    double x;
    READ(ANSWERS_IN, "(F9.0)", x);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.report, "\r\nHeadphones:\r\n");
}

TEST(Files, ExistingFileUntouchedUntilFirstRecord) {
  temp_dir dir;
  const std::string old = dir.file("old.out");
  write_bytes(old, "previous content\r\n");
  auto r = run_dialogue("", [&] {
    OPEN_WRITE(PLOT_FILE, old + "      "); // trailing blanks are not part of the name
    double x;
    READ(ANSWERS_IN, "(F9.0)", x); // the answers end here
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(file_bytes(old), "previous content\r\n");

  // The first record replaces the whole content, not just its start: 18 old bytes give way to 5.
  r = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, old);
    WRITE(TABLE_FILE, "('new')");
    STOP();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(file_bytes(old), "new\r\n");

  // An absent file is created at once, empty.
  const std::string fresh = dir.file("fresh.out");
  r = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, fresh);
    // Checked before STOP, so the file must come from OPEN_WRITE and not from closing.
    EXPECT_TRUE(file_exists(fresh));
    STOP();
  });
  EXPECT_EQ(file_bytes(fresh), "");
}

TEST(Files, RefusedOpenAndWriteAreFailures) {
  temp_dir dir;
  auto r = run_dialogue("", [&] { OPEN_WRITE(TABLE_FILE, dir.file("no/such/dir/x")); });
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("Error number 3001"), std::string::npos) << r.console;
  // /dev/full opens normally but refuses each write as if the disk were full, so the failure
  // belongs to the WRITE.
  r = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, "/dev/full");
    WRITE(TABLE_FILE, "('row')");
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("Error number 3002"), std::string::npos) << r.console;
}

TEST(Files, OneFileForTableAndPlotIsRefused) {
  temp_dir dir;
  const std::string same = dir.file("same.out");
  auto r = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, same);
    WRITE(TABLE_FILE, "('header')");
    OPEN_WRITE(PLOT_FILE, same);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("Error number 3005\r\nFile is already open"), std::string::npos)
      << r.console;
  // The refused second open must not harm the record already written through the first.
  EXPECT_EQ(file_bytes(same), "header\r\n");
  // A device such as /dev/null may take both.
  r = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, "/dev/null");
    OPEN_WRITE(PLOT_FILE, "/dev/null");
    STOP();
  });
  EXPECT_EQ(r.status, 0) << r.console;
}

TEST(Files, OpenForReading) {
  temp_dir dir;
  const std::string path = dir.file("corr.dat");
  write_bytes(path, "4\n");
  auto r = run_dialogue("", [&] {
    EXPECT_FALSE(OPEN_READ(CORR_FILE, "    "));
    EXPECT_FALSE(OPEN_READ(CORR_FILE, dir.file("absent")));
    ASSERT_TRUE(OPEN_READ(CORR_FILE, path + "  "));
    std::int32_t n = 0;
    READ(CORR_FILE, "(I10)", n);
    EXPECT_EQ(n, 4);
    CLOSE(CORR_FILE);
  });
  // The lambda ran to its end, so neither refused open ended the run.
  EXPECT_FALSE(r.stopped) << r.console;
  // A file that exists but cannot be read fails at its first read.
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0);
    r = run_dialogue("", [&] {
      ASSERT_TRUE(OPEN_READ(CORR_FILE, path));
      std::int32_t n = 0;
      READ(CORR_FILE, "(I10)", n);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.console.find("Error number 3003"), std::string::npos) << r.console;
  }
}

} // namespace
