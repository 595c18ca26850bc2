// The excitation pattern: rounded-exponential auditory filters with a
// level-dependent lower skirt, sampled at 372 points of the ERB-number scale.
#include "excitation/excitpat.hpp"

#include "excitation/erbscale.hpp"

#include <cmath>

namespace {

// Divisor of a level in dB, base of the power that makes it an intensity,
// and factor of the logarithm that makes a sum a level again (single).
constexpr double DB_FACTOR = static_cast<double>(10.0f);
// Largest normalised distance |f - fc| / fc taken into a sum (single).
constexpr double MAX_DIST = static_cast<double>(4.0f);
// Slope parameter of the filter centred at 1 kHz.
constexpr double SLOPE_1K = 30.20129163404305;
// Change of the lower-skirt slope per dB of level per ERB, at 1 kHz.
constexpr double LEVEL_COEF = 0.35;
// Minus the level per ERB (dB) at which the filter is symmetric (single).
constexpr double MINUS_REF = static_cast<double>(-51.0f);
// Floors of the lower-skirt slope and of the summed excitation (-100 dB).
constexpr double MIN_SLOPE = 0.1;
constexpr double MIN_EXCIT = 1e-10;
// The grid: first and last ERB number, step, and the margin that keeps the
// last point in the count despite rounding.
constexpr double FIRST_E = 1.8;
constexpr double LAST_E = 38.9;
constexpr double STEP_E = 0.1;
constexpr double MARGIN_E = 0.05;

// Slope parameter of the filter centred at f.
inline double SLOPEPAR(const double &f) {
  return 4.0 * f / ERBWIDTH(f);
}

// Weight of the roex filter with slope parameter p at normalised distance
// g >= 0.
inline double ROEXWT(const double &p, const double &g) {
  const double t = g * p;
  return (1.0 + t) * std::exp(-t);
}

} // namespace

void EXCITPAT(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK) {
  const std::int32_t count = COMP_COUNT;

  // Levels in dB become intensities relative to 0 dB.
  for (std::int32_t i = 1; i <= count; ++i) {
    COMP_LEVEL[i] = std::pow(DB_FACTOR, COMP_LEVEL[i] / DB_FACTOR);
  }

  // Level per ERB of each component: a symmetric filter centred on the
  // component.  Components below it lie within g < 1 and are all taken; the
  // list is ascending, so the sum ends at the first component beyond five
  // times the centre.
  for (std::int32_t i = 1; i <= count; ++i) {
    const double f = COMP_FREQ[i];
    const double p = SLOPEPAR(f);
    double s = 0.0;
    std::int32_t j = 1;
    for (; j < i; ++j) {
      const double g = std::fabs((f - COMP_FREQ[j]) / f);
      s = ROEXWT(p, g) * COMP_LEVEL[j] + s;
    }
    for (; j <= count; ++j) {
      const double g = std::fabs((f - COMP_FREQ[j]) / f);
      if (g > MAX_DIST) break;
      s = ROEXWT(p, g) * COMP_LEVEL[j] + s;
    }
    COMP_ERB_LEVEL[i] = DB_FACTOR * std::log10(s);
  }

  // The grid: E grows by repeated addition, so it carries their rounding.
  const auto points =
      static_cast<std::int32_t>(((LAST_E + MARGIN_E) - (FIRST_E - STEP_E)) / STEP_E);
  double e = FIRST_E;
  for (std::int32_t n = 1; n <= points; ++n) {
    double fc = ERBTOFQ(e);
    const double p = SLOPEPAR(fc);
    const double k = p / SLOPE_1K * LEVEL_COEF;
    double s = 0.0;
    // Components below the centre meet the lower skirt, whose slope falls as
    // the exciting component's level per ERB rises.  Only this slope can reach
    // the floor: p itself is at least 6.5 on the grid.
    std::int32_t j = 1;
    for (; j <= count && COMP_FREQ[j] < fc; ++j) {
      const double g = -((fc - COMP_FREQ[j]) / fc);
      double pj = p - (COMP_ERB_LEVEL[j] + MINUS_REF) * k;
      if (pj < MIN_SLOPE) pj = MIN_SLOPE;
      s = ROEXWT(pj, std::fabs(g)) * COMP_LEVEL[j] + s;
    }
    // Components at or above the centre, up to five times the centre.
    for (; j <= count; ++j) {
      const double g = (COMP_FREQ[j] - fc) / fc;
      if (g > MAX_DIST) break;
      s = ROEXWT(p, g) * COMP_LEVEL[j] + s;
    }
    if (s < MIN_EXCIT) s = MIN_EXCIT;
    fc = ERBTOFQ(e);
    const double el = std::log10(s) * DB_FACTOR;
    SINK.ROW(SINK.context, fc, e, el);
    e = e + STEP_E;
  }
}
