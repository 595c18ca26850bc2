// The third-octave dialogue: a level for each of 26 bands from about 50 Hz
// to 16 kHz, each band replaced by equal-level components at the centres of
// equal slices of the band, together carrying the band's level.
#include "stimulus/dialogues.hpp"

#include "stimulus/combs.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

#include <array>
#include <cmath>
#include <cstdint>

void THIRD(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
           const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
           const bool &QUESTIONS_ON) {
  if (QUESTIONS_ON)
    WRITE(
        CONSOLE_OUT,
        "(' These 26 1/3 octaves include centre',               ' frequencies',                                                /,' 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8 & 16 kHz')");

  THIRD_EDGES edge{};
  THIRDEDG(edge);

  // All 26 levels are read before any component is made.
  THIRD_LEVELS band_level{};
  for (std::int32_t i = 1; i <= THIRD_BANDS; ++i) {
    const double centre = std::sqrt(edge[i] * edge[i + 1]);
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT,
            "(1x,i2,': total level (dB) in 1/3  ',   'octave centred at ',f7.1,' Hz ?')", i,
            centre);
    READ(ANSWERS_IN, "(f10.0)", band_level[i]);
  }

  // At most 420 components: the list cannot overflow here.
  if (!THIRDGEN(band_level, COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_))
    ERROR(N_COMP_ + 1, N_COMP_);

  if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' ')");
}
