// The pink-noise dialogue: one band whose spectrum level falls by 10 dB per
// decade from its value at a reference frequency, replaced by a comb of
// components 10 Hz apart (1 Hz apart for bands narrower than 30 Hz).
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"

#include <cstdint>

namespace {

constexpr double DEFAULT_REFERENCE = 1000.0;
constexpr double LOWEST = 20.0;
constexpr double HIGHEST = 18000.0;
// The comb (spacing 10 Hz, or 1 Hz for a band narrower than 30 Hz, levels
// falling 10 dB per decade from the reference) and its overall level are
// computed by PINKGEN.

} // namespace

void PINKNOIS(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
              const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON) {
  double reference = 0.0;
  for (;;) {
    if (QUESTIONS_ON)
      WRITE(
          CONSOLE_OUT,
          "(' Enter the freq at which the noise spectrum level is',' specified [Hz, default 1000] ')");
    READ(ANSWERS_IN, "(F6.0)", reference);
    if (reference == 0.0) reference = DEFAULT_REFERENCE;
    // The pink slope needs the logarithm of the reference frequency.
    if (reference > 0.0) break;
    WRITE(CONSOLE_OUT, "(' The reference frequency must be positive')");
  }

  double reference_level = 0.0;
  if (QUESTIONS_ON)
    WRITE(CONSOLE_OUT, "(' Enter the spectrum level of the pink noise in dB at ',F6.0,' Hz')",
          reference);
  READ(ANSWERS_IN, "(F6.0)", reference_level);

  double lower = 0.0;
  double upper = 0.0;
  for (;;) {
    if (QUESTIONS_ON)
      WRITE(
          CONSOLE_OUT,
          "(' Enter lower and upper freq limits of noise in Hz, ','separated by a comma',/,' (within the range 20 - 18000 Hz)')");
    READ(ANSWERS_IN, "(2F8.0)", lower, upper);
    if (upper == 0.0) {
      WRITE(CONSOLE_OUT, "('!! need 2 frequencies separated by a comma !!')");
      continue;
    }
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT, "(1X,F6.1,' dB @ ',F8.1,' Hz.  From ',F8.1,' to ',F8.1,' Hz')",
            reference_level, reference, lower, upper);
    if (lower < LOWEST) {
      WRITE(CONSOLE_OUT, "(' Lowest Allowable Freq. is 20 Hz')");
      continue;
    }
    if (upper > HIGHEST) {
      WRITE(CONSOLE_OUT, "(' Highest allowable freq. is 18000 Hz')");
      continue;
    }
    break;
  }

  // The components lie at the centres of whole slices from the lower limit,
  // each at the reference spectrum level plus 10 log10(spacing) less the
  // pink slope, 10 (log10(f) - log10(reference)).  An upper limit at or
  // below the lower one gives no slice.  They are appended in turn, so a
  // full list ends the run in the middle of the band if need be.
  //
  // The overall level is the level of the comb's summed intensities, each
  // intensity 10^(level / 10) added in the order of the components.
  double overall = 0.0;
  const bool fits = PINKGEN(reference, reference_level, lower, upper, COMP_FREQ, COMP_LEVEL,
                            COMP_COUNT, N_COMP_, overall);
  if (!fits) ERROR(N_COMP_ + 1, N_COMP_);

  // With no component the overall level is minus infinity and is shown so.
  // The line is an echo, which -p leaves out; for the 990 components of
  // 100 to 10000 Hz at 30 dB at 1000 Hz it shows 66.6, the level of a pink
  // band whose spectrum level is 30 dB at 1000 Hz, over these ten
  // thousand hertz.
  if (PRINT_ON) WRITE(CONSOLE_OUT, "(' Pink noise overall level = ',f7.1)", overall);
}
