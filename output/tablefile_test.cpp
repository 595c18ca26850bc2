#include "output/tablefile.hpp"

#include "recio/units.hpp"
#include "tests/support/capture.hpp"

#include <gtest/gtest.h>

namespace {

// The heading and two rows, byte for byte.  The second row has exact halves
// (20.75, 0.25), which are rounded toward zero, and a small negative level
// that rounds to zero and loses its sign.
TEST(TableFile, HeadingAndRows) {
  temp_dir dir;
  const dialogue_result run = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, dir.file("excit.out"));
    WTABHEAD();
    WTABROW(49.0106, 1.8, -100.0);
    WTABROW(20.75, 0.25, -0.04);
  });
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(file_bytes(dir.file("excit.out")), "   Frequency     ERB     Excitation\r\n"
                                               "      (Hz)      Number   level (dB)\r\n"
                                               " "
                                               "      49.0"
                                               "       1.8"
                                               "    -100.0\r\n"
                                               " "
                                               "      20.7"
                                               "       0.2"
                                               "       0.0\r\n");
}

} // namespace
