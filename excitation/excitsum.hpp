// The constants and the two filter functions that both ways of computing
// the excitation sums share.
#pragma once

#include "excitation/erbscale.hpp"

#include <cmath>
#include <cstdint>

namespace excit_detail {

// Divisor of a level in dB, base of the power that makes it an intensity,
// and factor of the logarithm that makes a sum a level again (single).
inline constexpr double DB_FACTOR = static_cast<double>(10.0f);
// Largest normalised distance |f - fc| / fc taken into a sum (single).
inline constexpr double MAX_DIST = static_cast<double>(4.0f);
// Slope parameter of the filter centred at 1 kHz.
inline constexpr double SLOPE_1K = 30.20129163404305;
// Change of the lower-skirt slope per dB of level per ERB, at 1 kHz.
inline constexpr double LEVEL_COEF = 0.35;
// Minus the level per ERB (dB) at which the filter is symmetric (single).
inline constexpr double MINUS_REF = static_cast<double>(-51.0f);
// Floors of the lower-skirt slope and of the summed excitation (-100 dB).
inline constexpr double MIN_SLOPE = 0.1;
inline constexpr double MIN_EXCIT = 1e-10;
// The grid: first and last ERB number, step, and the margin that keeps the
// last point in the count despite rounding.
inline constexpr double FIRST_E = 1.8;
inline constexpr double LAST_E = 38.9;
inline constexpr double STEP_E = 0.1;
inline constexpr double MARGIN_E = 0.05;

// The number of grid points.
inline std::int32_t GRIDCNT() {
  return static_cast<std::int32_t>(((LAST_E + MARGIN_E) - (FIRST_E - STEP_E)) / STEP_E);
}

// One grid point: its ERB number, centre frequency, slope parameter and
// lower-skirt factor.
struct GRID_POINT {
  double e, fc, p, k;
};
// The grid's GRIDCNT() points, the same for every pattern and so worked out
// once: E grows from FIRST_E by repeated addition of STEP_E and carries
// their rounding.  Entry 0 is the first point.
const GRID_POINT *GRIDPTS();

// Slope parameter of the filter centred at f.
inline double SLOPEPAR(const double &f) {
  return 4.0 * f / ERBWIDTH(f);
}

// Slope factor of the lower skirt of the filter with slope parameter p.
inline double LEVFAC(const double &p) {
  return p / SLOPE_1K * LEVEL_COEF;
}

// Weight of the roex filter with slope parameter p at normalised distance
// g >= 0.
inline double ROEXWT(const double &p, const double &g) {
  const double t = g * p;
  return (1.0 + t) * std::exp(-t);
}

} // namespace excit_detail
