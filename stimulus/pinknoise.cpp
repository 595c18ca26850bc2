// The pink-noise dialogue: one band whose spectrum level falls by 10 dB per
// decade from its value at a reference frequency, replaced by a comb of
// components 10 Hz apart (1 Hz apart for bands narrower than 30 Hz).
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

#include <cmath>
#include <cstdint>

namespace {

constexpr double DEFAULT_REFERENCE = 1000.0;
constexpr double LOWEST = 20.0;
constexpr double HIGHEST = 18000.0;
constexpr double NARROW = 30.0;
constexpr double WIDE_SPACING = 10.0;
constexpr double NARROW_SPACING = 1.0;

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

  const double spacing = upper - lower < NARROW ? NARROW_SPACING : WIDE_SPACING;
  // An upper limit at or below the lower one gives no slice; such a
  // quotient can be far outside the integer range, so it is tested first.
  const double whole = std::trunc((upper - lower) / spacing);
  const std::int32_t slices = whole >= 1.0 ? static_cast<std::int32_t>(whole) : 0;

  double freq = lower + spacing / 2.0;
  double intensity = 0.0;
  for (std::int32_t j = 1; j <= slices; ++j) {
    const double level = reference_level + 10.0 * std::log10(spacing) -
                         10.0 * (std::log10(freq) - std::log10(reference));
    APPEND(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level);
    intensity = intensity + std::pow(10.0, level / 10.0);
    freq = freq + spacing;
  }

  // With no component the overall level is minus infinity and is shown so.
  const double overall = 10.0 * std::log10(intensity);
  if (PRINT_ON) WRITE(CONSOLE_OUT, "(' Pink noise overall level = ',f7.1)", overall);
}
