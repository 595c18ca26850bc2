// The third-octave dialogue: a level for each of 26 bands from about 50 Hz
// to 16 kHz, each band replaced by equal-level components at the centres of
// equal slices of the band, together carrying the band's level.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::int32_t BANDS = 26;
// Bands up to this one (centre 396.9 Hz) get 10 components, the rest 20.
constexpr std::int32_t LAST_NARROW_BAND = 10;
constexpr std::int32_t NARROW_BAND_COMPONENTS = 10;
constexpr std::int32_t WIDE_BAND_COMPONENTS = 20;

} // namespace

void THIRD(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
           const std::int32_t &N_COMP_, [[maybe_unused]] const bool &PRINT_ON,
           const bool &QUESTIONS_ON) {
  // A band given a level below this is left out.
  const double skip_below = static_cast<double>(-99.99999f);

  if (QUESTIONS_ON)
    WRITE(
        CONSOLE_OUT,
        "(' These 26 1/3 octaves include centre',               ' frequencies',                                                /,' 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8 & 16 kHz')");

  // Band i runs from edge(i) to edge(i + 1); width(k) is the width of the
  // band that ends at edge(k), in dB re 1 Hz.
  std::array<double, BANDS + 2> edge{};
  std::array<double, BANDS + 2> width{};
  const double ratio = std::pow(2.0, 1.0 / 3.0);
  edge[1] = 62.5 / std::sqrt(2.0);
  for (std::int32_t k = 2; k <= BANDS + 1; ++k) edge[k] = ratio * edge[k - 1];
  for (std::int32_t k = 2; k <= BANDS + 1; ++k) width[k] = 10.0 * std::log10(edge[k] - edge[k - 1]);

  std::array<double, BANDS + 1> band_level{};
  for (std::int32_t i = 1; i <= BANDS; ++i) {
    const double centre = std::sqrt(edge[i] * edge[i + 1]);
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT,
            "(1x,i2,': total level (dB) in 1/3  ',   'octave centred at ',f7.1,' Hz ?')", i,
            centre);
    READ(ANSWERS_IN, "(f10.0)", band_level[i]);
  }

  for (std::int32_t i = 1; i <= BANDS; ++i) {
    if (band_level[i] < skip_below) continue;
    const std::int32_t n = i <= LAST_NARROW_BAND ? NARROW_BAND_COMPONENTS : WIDE_BAND_COMPONENTS;
    const double slice = (edge[i + 1] - edge[i]) / static_cast<double>(n);
    // Band level less 10 log10(n): the n components add up to the band.
    const double level = band_level[i] - width[i + 1] + 10.0 * std::log10(slice);
    for (std::int32_t j = 1; j <= n; ++j) {
      const double freq = edge[i] + (static_cast<double>(j - 1) + 0.5) * slice;
      APPEND(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level);
    }
  }

  if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' ')");
}
