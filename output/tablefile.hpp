// The table file: two header lines and one row per grid point.
#pragma once

#include "recio/record.hpp"

// The heading (two records) and the row of one grid point.
inline constexpr char TABLE_HEAD[] =
    "('   Frequency     ERB     Excitation',/,'      (Hz)      Number   level (dB)')";
inline constexpr char TABLE_ROW[] = "(1X,3F10.1)";

void WTABHEAD();                                                   // the two header lines
void WTABROW(const double &fc, const double &e, const double &el); // one row

// The same records handed to `record` (without line ends) instead of the
// table file.
void FTABHEAD(RECORD_SINK record, void *context);
void FTABROW(const double &fc, const double &e, const double &el, RECORD_SINK record,
             void *context);
