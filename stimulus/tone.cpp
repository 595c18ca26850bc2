// The complex-tone dialogue: a harmonic tone with removed and added
// components, or an inharmonic tone given component by component, and then
// one level per component.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/text.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"

#include <cstdint>

namespace {

// Size of the removal and addition lists, also shown in the count questions.
constexpr std::int32_t MAX_LIST = MAX_TONE_LIST;

// A removal entry that has removed its harmonic holds TONE_REMOVED, so it
// is not reported as missing.  Entries are numbered from 1, as the
// questions count them.

} // namespace

void TONE(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
          const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
          const bool &QUESTIONS_ON) {
  TEXT<1> kind{};
  for (;;) {
    if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' Harmonic [h] or Inharmonic [i] Complex Tone ? ')");
    READ(ANSWERS_IN, "(A)", kind);
    if (kind[0] == 'h' || kind[0] == 'i') break;
  }

  if (kind[0] == 'h') {
    double first = 0.0;
    double last = 0.0;
    double fund = 0.0;
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT,
            "(' Enter freqs. of first harm., last harm., & fund [Hz],',' separated by commas ',/)");
    READ(ANSWERS_IN, "(3F10.0)", first, last, fund);

    // The harmonics run from first in steps of the fundamental: the number of
    // fundamental periods from first to last, rounded to the nearest whole
    // number (halves upward), plus one.  A zero fundamental or a count beyond
    // the integer range gives no harmonic at all.  They are generated once
    // the removals are known (HARMGEN); each removal takes out at most one
    // harmonic, the one exactly equal to it, and a negative count of
    // removals generates none.  Each harmonic is stored without its level:
    // the levels are asked for below, once the list is complete, in list
    // order.
    TONE_LIST removed{};

    std::int32_t removals = 0;
    do {
      if (QUESTIONS_ON)
        WRITE(CONSOLE_OUT, "(' No. of components to be removed [0-',I2,'] ? ')", MAX_LIST);
      READ(ANSWERS_IN, "(I5)", removals);
    } while (removals > MAX_LIST);

    // All removal frequencies are read before any harmonic is generated.
    // With none to remove, the capacity is checked once, before any harmonic
    // is stored; otherwise each harmonic that stays is appended in turn, and
    // a full list ends the run at the first one beyond it.
    //
    // The removal entries removed[1] .. removed[removals] are entered in
    // this order; an entry that matched a harmonic is set to TONE_REMOVED,
    // and the entries left are reported below as not there.
    if (removals > 0) {
      for (std::int32_t r = 1; r <= removals; ++r) {
        if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' Removed freq. ',I4,' : ')", r);
        READ(ANSWERS_IN, "(F9.0)", removed[r]);
      }
    }
    if (!HARMGEN(first, last, fund, removed, removals, COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_))
      ERROR(N_COMP_ + 1, N_COMP_);

    // Exact equality: a removal must be typed as the harmonic is computed,
    // first + (k - 1) * fund rounded to a double; 600 removes the third
    // harmonic of 200,1000,200, but 600.0000001 does not.  Each entry removes
    // one harmonic at most, so a frequency entered twice removes its harmonic
    // once and the second entry is reported.
    //
    // The report comes after the whole series is generated, one line for
    // each entry left, in the order entered, whether or not the questions
    // are on; an entry typed as -1 is never reported.  A frequency of
    // 10000 Hz or more does not fit the six columns and shows asterisks.
    if (removals > 0) {
      for (std::int32_t r = 1; r <= removals; ++r) {
        if (removed[r] != TONE_REMOVED)
          WRITE(CONSOLE_OUT, "(' !! frequency ',F6.1,' Hz is not there !!')", removed[r]);
      }
    }
    // A negative removal count leaves the list empty: only additions follow.
  }

  std::int32_t additions = 0;
  do {
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT, "(' No. of components to be added [0-',I2,'] ? ')", MAX_LIST);
    READ(ANSWERS_IN, "(I5)", additions);
  } while (additions > MAX_LIST);

  TONE_LIST added{};
  for (std::int32_t a = 1; a <= additions; ++a) {
    if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' Added Freq. [Hz] ',I4,' : ')", a);
    READ(ANSWERS_IN, "(F9.0)", added[a]);
    ERROR(APPEND(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, added[a], 0.0));
  }

  for (std::int32_t k = 1; k <= COMP_COUNT; ++k) {
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT, "('  Component freq. ',F7.1,' Hz.  Enter level in dB ')", COMP_FREQ[k]);
    READ(ANSWERS_IN, "(F9.0)", COMP_LEVEL[k]);
  }
}
