// The table file: the heading and one row per grid point.
#include "output/tablefile.hpp"

#include "recio/record.hpp"

void WTABHEAD() {
  WRITE(TABLE_FILE, TABLE_HEAD);
}

// One row: frequency, ERB number, level.
void WTABROW(const double &fc, const double &e, const double &el) {
  WRITE(TABLE_FILE, TABLE_ROW, fc, e, el);
}

// The same records formatted into memory.
void FTABHEAD(RECORD_SINK record, void *context) {
  FORMAT(record, context, TABLE_HEAD);
}

void FTABROW(const double &fc, const double &e, const double &el, RECORD_SINK record,
             void *context) {
  FORMAT(record, context, TABLE_ROW, fc, e, el);
}
