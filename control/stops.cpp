// The interactive program's reports of the failures that the model and its
// corrections return: each the records the run has always written for it,
// then the normal stop.
#include "control/runseq.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

void POLSTOP(const CORR_FAILURE &) {
  // Whatever the table, and wherever the two points lie: the words of the
  // interpolation itself.
  WRITE(CONSOLE_OUT, "(1x,/,'There is a problem in subroutine polint')");
  STOP();
}

void LEVSTOP(const LEVEL_FAILURE &bad) {
  WRITE(
      CONSOLE_OUT,
      "('The component at',F8.1,' Hz has the level ',F10.1,' dB, outside -1000 to 1000 dB: stopping ...')",
      bad.freq, bad.level);
  STOP();
}
