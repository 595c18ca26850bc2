// The table file: the heading and one row per grid point.
#include "output/tablefile.hpp"

#include "recio/record.hpp"

void WTABHEAD() {
  WRITE(TABLE_FILE,
        "('   Frequency     ERB     Excitation',/,'      (Hz)      Number   level (dB)')");
}

void WTABROW(const double &fc, const double &e, const double &el) {
  WRITE(TABLE_FILE, "(1X,3F10.1)", fc, e, el);
}
