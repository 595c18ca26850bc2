// The white-noise dialogue: up to 50 bands, each replaced by a comb of
// equal-level components 10 Hz apart (1 Hz apart for bands of 30 Hz or
// less) that carries the band's power.
#include "stimulus/dialogues.hpp"

#include "stimulus/combs.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr std::int32_t MAX_BANDS = 50;
constexpr double LOWEST = 20.0;
constexpr double HIGHEST = 18000.0;

// Lower limit, upper limit, spacing, total power and spectrum level of each
// band, in the order the listing shows them.
constexpr std::size_t LISTED = 5;

} // namespace

void NOISEBND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
              const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
              const bool &QUESTIONS_ON) {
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
    // A band narrower than its spacing has no component; its actual power
    // is then minus infinity and the warning shows it as such.
    double actual = 0.0;
    if (!WHITEGEN(lower[b], upper[b], spacing[b], spectrum[b], COMP_FREQ, COMP_LEVEL, COMP_COUNT,
                  N_COMP_, actual))
      ERROR(N_COMP_ + 1, N_COMP_);
    if (POWEROFF(actual, power[b])) {
      WRITE(CONSOLE_OUT, "(' !!!! WARNING !!!!')");
      WRITE(CONSOLE_OUT, "(' Band',I2,': required total power =',F7.2,' dB, actual =',F7.2,' dB')",
            b, power[b], actual);
      WRITE(CONSOLE_OUT,
            "(' Try making the spacing an integer divisor of',' the noise bandwidth')");
    }
  }
}
