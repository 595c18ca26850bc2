// The plot file: command header, one row per grid point, trailer.
#pragma once

void WPLOTCMD(const bool &PLOT_LOG, const bool &PLOT_HZ); // the command header
void WPLOTROW(const double &x, const double &el);         // one data row
void WPLOTEND();                                          // the trailer line PLOT
