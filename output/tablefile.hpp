// The table file: two header lines and one row per grid point.
#pragma once

void WTABHEAD();                                                   // the two header lines
void WTABROW(const double &fc, const double &e, const double &el); // one row
