// The plot file: the command block for the plotting program, the data rows
// and the closing command.
#include "output/plotfile.hpp"

#include "recio/record.hpp"

// Neither flag set means the ERB-number axis; PLOT_LOG comes only with
// PLOT_HZ.
void WPLOTCMD(const bool &PLOT_LOG, const bool &PLOT_HZ) {
  // Chooses the limits for the ERB-number axis. The three axes share one sequence of lines, and
  // the flags only decide which of the X lines are written.
  const bool erb_axis = !PLOT_HZ && !PLOT_LOG;
  WRITE(PLOT_FILE, "('HEADER = NO')");
  WRITE(PLOT_FILE, "('CLIP = YES')");
  WRITE(PLOT_FILE, "('XLENGTH =     5.0')");
  WRITE(PLOT_FILE, "('YLENGTH =     5.0')");
  WRITE(PLOT_FILE, "('TICDIR  =     1.0')");
  WRITE(PLOT_FILE, "('ANNSIZ  =     1.0')");
  WRITE(PLOT_FILE, "('LABSIZ  =     1.2')");
  // A logarithmic axis cannot start at zero, so this one begins at 100; the two linear axes begin
  // at 0.
  if (PLOT_LOG) WRITE(PLOT_FILE, "('XANNOT  =     100 1000 10000')");
  if (PLOT_LOG) WRITE(PLOT_FILE, "('XCYCLE  =     10.0')");
  if (PLOT_LOG) WRITE(PLOT_FILE, "('XMIN    =   100.0')");
  if (!PLOT_LOG) WRITE(PLOT_FILE, "('XCYCLE  =     0.0')");
  if (!PLOT_LOG) WRITE(PLOT_FILE, "('XMIN    =     0.0')");
  // Tests PLOT_HZ alone because both frequency axes end at 15000: the linear one runs from 0, the
  // logarithmic one from 100. PLOT_LOG without PLOT_HZ would get neither XMAX nor XINT.
  if (PLOT_HZ) WRITE(PLOT_FILE, "('XMAX    =     15000.0')");
  if (PLOT_HZ) WRITE(PLOT_FILE, "('XINT    =     6.2')");
  if (erb_axis) WRITE(PLOT_FILE, "('XMAX    =    40.0')");
  if (erb_axis) WRITE(PLOT_FILE, "('XINT    =     4.2')");
  WRITE(PLOT_FILE, "('YCYCLE  =     0.0')");
  WRITE(PLOT_FILE, "('YMIN    =     0.0')");
  WRITE(PLOT_FILE, "('YMAX    =   100.0')");
  WRITE(PLOT_FILE, "('YINT    =     5.2')");
  WRITE(PLOT_FILE, "('YHOR    =     1.0')");
  WRITE(PLOT_FILE, "('PLTYPE  =     2.0')");
  WRITE(PLOT_FILE, "('XLLC    =     2.1')");
  WRITE(PLOT_FILE, "('YLLC    =     1.9')");
  WRITE(PLOT_FILE, "('XANSKP  =     0.0')");
  WRITE(PLOT_FILE, "('YANSKP  =     0.0')");
  WRITE(PLOT_FILE, "('XPERCENT=    100.0')");
  WRITE(PLOT_FILE, "('YPERCENT=    100.0')");
  WRITE(PLOT_FILE, "('ANNLWT  =     1.0')");
  WRITE(PLOT_FILE, "('LABLWT  =     1.0')");
  if (PLOT_HZ) WRITE(PLOT_FILE, "('XLABEL  =     FREQUENCY (Hz)')");
  if (!PLOT_HZ) WRITE(PLOT_FILE, "('XLABEL  =     ERB-NUMBER')");
  WRITE(PLOT_FILE, "('YLABEL  =     EXCITATION LEVEL (dB)')");
  WRITE(PLOT_FILE, "('NEWFRAME')");
  // This has to stay the last line of the header, since the rows of WPLOTROW follow it directly
  // until WPLOTEND closes them.
  WRITE(PLOT_FILE, "('DATA')");
}

void WPLOTROW(const double &x, const double &el) {
  // Five blanks, then two right-aligned fields of ten: 1000.0 and 2.5 give 3 blanks and 1000.00,
  // then 6 blanks and 2.50, 25 characters in all. Values are rounded to two decimals.
  WRITE(PLOT_FILE, "(5X,2F10.2)", x, el);
}

void WPLOTEND() {
  WRITE(PLOT_FILE, "('PLOT')");
}
