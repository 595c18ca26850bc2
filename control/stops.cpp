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

void THRSTOP(THR_FAILURE bad, const TEXT<40> &name) {
  switch (bad) {
  case THR_FAILURE::OPEN:
    WRITE(CONSOLE_OUT, "(' error opening threshold correction file ',A)", name);
    break;
  case THR_FAILURE::TOO_MANY:
    WRITE(CONSOLE_OUT, "(' more than 100 points in file ',A)", name);
    break;
  case THR_FAILURE::TOO_FEW:
  case THR_FAILURE::NONE:
    WRITE(CONSOLE_OUT, "(' fewer than 3 points in file ',A)", name);
    break;
  }
  STOP();
}
