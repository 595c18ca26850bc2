/*
 * Runs the plot file's writers against a temporary file and compares the resulting bytes with text
 * spelled out here. One table holds the numbered command lines, and a second lists the number
 * ranges each axis setting should write. A helper opens the plot unit, runs the given writer and
 * returns the file's content, so both tests compare whole files, CR LF line ends included.
 */
#include "output/plotfile.hpp"

#include "recio/units.hpp"
#include "tests/support/capture.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The command lines, numbered 1 to 35.
const char *const COMMANDS[36] = {nullptr,
                                  "HEADER = NO",
                                  "CLIP = YES",
                                  "XLENGTH =     5.0",
                                  "YLENGTH =     5.0",
                                  "TICDIR  =     1.0",
                                  "ANNSIZ  =     1.0",
                                  "LABSIZ  =     1.2",
                                  "XANNOT  =     100 1000 10000",
                                  "XCYCLE  =     10.0",
                                  "XMIN    =   100.0",
                                  "XCYCLE  =     0.0",
                                  "XMIN    =     0.0",
                                  "XMAX    =     15000.0",
                                  "XINT    =     6.2",
                                  "XMAX    =    40.0",
                                  "XINT    =     4.2",
                                  "YCYCLE  =     0.0",
                                  "YMIN    =     0.0",
                                  "YMAX    =   100.0",
                                  "YINT    =     5.2",
                                  "YHOR    =     1.0",
                                  "PLTYPE  =     2.0",
                                  "XLLC    =     2.1",
                                  "YLLC    =     1.9",
                                  "XANSKP  =     0.0",
                                  "YANSKP  =     0.0",
                                  "XPERCENT=    100.0",
                                  "YPERCENT=    100.0",
                                  "ANNLWT  =     1.0",
                                  "LABLWT  =     1.0",
                                  "XLABEL  =     FREQUENCY (Hz)",
                                  "XLABEL  =     ERB-NUMBER",
                                  "YLABEL  =     EXCITATION LEVEL (dB)",
                                  "NEWFRAME",
                                  "DATA"};

// One axis setting: the two flags go to WPLOTCMD as they stand, while axis only labels a failed
// check.
struct HEADER_CASE {
  const char *axis;
  bool plot_log, plot_hz;
  std::vector<std::pair<int, int>> ranges; // the command lines written, first to last
  // Stated separately from the ranges, so that a mistyped range fails on its own.
  std::size_t count;
};

const HEADER_CASE HEADER_CASES[] = {
    {"lin", false, true, {{1, 7}, {11, 14}, {17, 31}, {33, 35}}, 29},
    {"log", true, true, {{1, 10}, {13, 14}, {17, 31}, {33, 35}}, 30},
    {"erb", false, false, {{1, 7}, {11, 12}, {15, 30}, {32, 35}}, 29},
};

// The file lives in a directory tied to dir, so its bytes are read before this function returns.
std::string PLOT_BYTES(const std::function<void()> &body) {
  temp_dir dir;
  const dialogue_result run = run_dialogue("", [&] {
    OPEN_WRITE(PLOT_FILE, dir.file("plot.out"));
    body();
  });
  // A fatal ASSERT would not compile in a function that returns a value; after a failure here the
  // bytes are still returned and compared.
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  return file_bytes(dir.file("plot.out"));
}

TEST(PlotFile, CommandHeaders) {
  for (const HEADER_CASE &c : HEADER_CASES) {
    std::string expected;
    std::size_t lines = 0;
    for (const auto &[first, last] : c.ranges) {
      // Both ends of a range are included. Ranges start at 1 or above because entry 0 is null and
      // cannot become a string.
      for (int n = first; n <= last; ++n, ++lines) expected += std::string(COMMANDS[n]) + "\r\n";
    }
    EXPECT_EQ(lines, c.count) << c.axis;
    EXPECT_EQ(PLOT_BYTES([&] { WPLOTCMD(c.plot_log, c.plot_hz); }), expected) << c.axis;
  }
}

// A data row is five blanks and two fields of ten with two decimals; the
// trailer is the single line PLOT.
TEST(PlotFile, RowsAndTrailer) {
  EXPECT_EQ(PLOT_BYTES([] {
              WPLOTROW(1000.0, 2.5);
              WPLOTROW(1.8, -100.0);
              WPLOTEND();
            }),
            "     "
            "   1000.00"
            "      2.50\r\n"
            "     "
            "      1.80"
            "   -100.00\r\n"
            "PLOT\r\n");
}

} // namespace
