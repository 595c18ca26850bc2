// The third-octave dialogue: a level for each of 26 bands from about 50 Hz
// to 16 kHz, each band replaced by equal-level components at the centres of
// equal slices of the band, together carrying the band's level.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"

#include <cmath>
#include <cstdint>

namespace {

// The 26 bands, their edges and the components each band becomes (10 for
// bands up to 10, centre 396.9 Hz, and 20 from band 11 on, together
// carrying the band's level; a band below -99.99999 dB is left out) come
// from THIRDEDG and THIRDGEN.
constexpr std::int32_t BANDS = THIRD_BANDS;

} // namespace

void THIRD(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
           const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
           const bool &QUESTIONS_ON) {
  // At most 10 x 10 + 16 x 20 = 420 components: the list cannot overflow
  // here when it starts empty.

  if (QUESTIONS_ON)
    WRITE(
        CONSOLE_OUT,
        "(' These 26 1/3 octaves include centre',               ' frequencies',                                                /,' 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8 & 16 kHz')");

  // Band i runs from edge[i] to edge[i + 1]; its centre is their geometric
  // mean, 62.5 x 2^((i - 2) / 3) Hz: 49.6 for band 1, 62.5 for band 2,
  // 1000.0 for band 14 and 16000.0 for band 26.
  THIRD_EDGES edge{};
  THIRDEDG(edge);

  // All 26 levels are read before any component is made; a blank answer
  // reads as 0 and makes a 0 dB band, not an empty one.

  THIRD_LEVELS band_level{};
  for (std::int32_t i = 1; i <= BANDS; ++i) {
    const double centre = std::sqrt(edge[i] * edge[i + 1]);
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT,
            "(1x,i2,': total level (dB) in 1/3  ',   'octave centred at ',f7.1,' Hz ?')", i,
            centre);
    READ(ANSWERS_IN, "(f10.0)", band_level[i]);
  }

  // Each band in turn: its components at the centres of equal slices, in
  // ascending order, so the list left behind is already sorted.
  const bool fits = THIRDGEN(band_level, COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_);
  if (!fits) ERROR(N_COMP_ + 1, N_COMP_);

  // With the questions off nothing at all is written by this dialogue;
  // the 26 answers are still read.  With them on, the dialogue ends with a
  // line holding one blank, after the components are made: a band left out
  // and a band at any level from -99.99999 dB up look the same here, and
  // only the table shows what each contributed (a band at -99.99999 dB gives
  // components of about -110 or -113 dB).

  if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' ')");
}
