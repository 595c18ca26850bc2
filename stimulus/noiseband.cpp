// The white-noise dialogue: up to 50 bands, each replaced by a comb of
// equal-level components 10 Hz apart (1 Hz apart for bands of 30 Hz or
// less) that carries the band's power.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr std::int32_t MAX_BANDS = 50;
constexpr double LOWEST = 20.0;
constexpr double HIGHEST = 18000.0;
// The comb of each band, its spacing (10 Hz, or 1 Hz for a band of 30 Hz
// or less), its total power and the power check are computed by
// WHITESET, WHITEGEN and POWEROFF.

// Lower limit, upper limit, spacing, total power and spectrum level of each
// band, in the order the listing shows them.
constexpr std::size_t LISTED = 5;

} // namespace

void NOISEBND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
              const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
              const bool &QUESTIONS_ON) {
  // Each band is asked for in full, then the bands are listed (with the
  // questions on), then each is turned into its comb and checked.

  std::int32_t bands = 0;
  if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' Enter no. of noise bands [max=',I3,'] ? ')", MAX_BANDS);
  READ(ANSWERS_IN, "(I4)", bands);
  if (bands > MAX_BANDS) {
    WRITE(CONSOLE_OUT, "(' more than max of 50 noise bands requested')");
    STOP();
  }

  std::array<double, MAX_BANDS + 1> lower{};
  std::array<double, MAX_BANDS + 1> upper{};
  std::array<double, MAX_BANDS + 1> spacing{};
  std::array<double, MAX_BANDS + 1> spectrum{};
  std::array<double, MAX_BANDS + 1> power{};

  for (std::int32_t b = 1; b <= bands; ++b) {
    // The lower limit is never asked again once accepted.
    for (;;) {
      if (QUESTIONS_ON)
        WRITE(CONSOLE_OUT, "(/,1X,I3,' Enter lower freq. limit of noise band [Hz] ')", b);
      READ(ANSWERS_IN, "(F7.0)", lower[b]);
      if (!(lower[b] < LOWEST)) break;
      WRITE(CONSOLE_OUT, "(' Lowest Allowable Freq. is 20 Hz')");
    }
    for (;;) {
      if (QUESTIONS_ON)
        WRITE(CONSOLE_OUT, "(1X,I3,' Enter upper freq. limit of noise band [Hz] ')", b);
      READ(ANSWERS_IN, "(F7.0)", upper[b]);
      // An upper limit not above the lower one is asked again silently.
      if (!(upper[b] > lower[b])) continue;
      if (!(upper[b] > HIGHEST)) break;
      WRITE(CONSOLE_OUT, "(' Highest allowable freq. is 18 kHz')");
    }
    // The spacing and the total power follow from the limits and the
    // spectrum level.
    if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(1X,I3,' Spectrum level of noise band [dB] ? ')", b);
    READ(ANSWERS_IN, "(F7.0)", spectrum[b]);
    WHITESET(lower[b], upper[b], spectrum[b], spacing[b], power[b]);
  }

  if (QUESTIONS_ON) {
    std::array<double, LISTED * MAX_BANDS> listing{};
    std::size_t items = 0;
    for (std::int32_t b = 1; b <= bands; ++b) {
      listing[items++] = lower[b];
      listing[items++] = upper[b];
      listing[items++] = spacing[b];
      listing[items++] = power[b];
      listing[items++] = spectrum[b];
    }
    WRITE_REALS<LISTED>(CONSOLE_OUT, "(1X,/,(2F8.1,'  |',2F6.1,' [',F5.1,' ]'))",
                        std::span<const double>(listing.data(), items));
  }

  for (std::int32_t b = 1; b <= bands; ++b) {
    // The components lie at the centres of whole slices, the first at
    // lower + spacing / 2 and each next one a spacing above, all at the
    // level 10 log10(spacing) + spectrum level; the remainder at the top
    // of the band is left out.  They are appended in turn, so a full list
    // ends the run in the middle of a band if need be.  A band narrower
    // than its spacing has no component; its actual power is then minus
    // infinity and the warning shows it as such.
    double actual = 0.0;
    const bool fits = WHITEGEN(lower[b], upper[b], spacing[b], spectrum[b], COMP_FREQ, COMP_LEVEL,
                               COMP_COUNT, N_COMP_, actual);
    if (!fits) ERROR(N_COMP_ + 1, N_COMP_);

    // The comb may miss the band's power by 0.1 dB without a warning.
    const double required = power[b];
    if (POWEROFF(actual, required)) {
      WRITE(CONSOLE_OUT, "(' !!!! WARNING !!!!')");
      WRITE(CONSOLE_OUT, "(' Band',I2,': required total power =',F7.2,' dB, actual =',F7.2,' dB')",
            b, required, actual);
      WRITE(CONSOLE_OUT,
            "(' Try making the spacing an integer divisor of',' the noise bandwidth')");
    }
  }
}
