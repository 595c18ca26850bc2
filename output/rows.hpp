// The rows of one grid point in the interactive program's files: the table
// row if the table file is open, then the plot row if the plot file is open
// (frequency or ERB number against level, by the plot's axis).
#pragma once

struct FILE_ROWS {
  bool TABLE_OPEN;
  bool PLOT_OPEN;
  bool PLOT_HZ;
};

// A row sink of the excitation computation; `context` is a FILE_ROWS.
void WROWS(void *context, const double &fc, const double &e, const double &el);
