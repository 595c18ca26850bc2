// The components of complex tones, white and pink noise bands, bands of a
// total level and third-octave spectra.
#include "stimulus/combs.hpp"

#include <cmath>

namespace {

constexpr double NARROW = 30.0;
constexpr double WIDE_SPACING = 10.0;
constexpr double NARROW_SPACING = 1.0;

// Bands up to this one (centre 396.9 Hz) get 10 components, the rest 20.
constexpr std::int32_t LAST_NARROW_BAND = 10;
constexpr std::int32_t NARROW_BAND_COMPONENTS = 10;
constexpr std::int32_t WIDE_BAND_COMPONENTS = 20;

} // namespace

bool ADDCOMP(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
             const std::int32_t &N_COMP_, const double &freq, const double &level) {
  if (COMP_COUNT >= N_COMP_) return false;
  COMP_COUNT = COMP_COUNT + 1;
  COMP_FREQ[COMP_COUNT] = freq;
  COMP_LEVEL[COMP_COUNT] = level;
  return true;
}

std::int32_t HARMCNT(const double &first, const double &last, const double &fund) {
  const double periods = (last - first) / fund + 1.5;
  if (!std::isfinite(periods)) return 0;
  const double whole = std::trunc(periods);
  if (whole >= -2147483648.0 && whole <= 2147483647.0) return static_cast<std::int32_t>(whole);
  return 0;
}

bool HARMGEN(const double &first, const double &last, const double &fund, TONE_LIST &removed,
             const std::int32_t &removals, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_) {
  const std::int32_t harmonics = HARMCNT(first, last, fund);
  if (removals < 0) return true;
  if (removals == 0) {
    // Nothing to remove: the capacity is checked once, before any harmonic
    // is stored.
    if (harmonics > N_COMP_ - COMP_COUNT) return false;
    for (std::int32_t k = 1; k <= harmonics; ++k) {
      COMP_FREQ[COMP_COUNT + k] = first + static_cast<double>(k - 1) * fund;
      COMP_LEVEL[COMP_COUNT + k] = 0.0;
    }
    if (harmonics > 0) COMP_COUNT = COMP_COUNT + harmonics;
    return true;
  }
  for (std::int32_t k = 1; k <= harmonics; ++k) {
    const double h = first + static_cast<double>(k - 1) * fund;
    bool drop = false;
    for (std::int32_t r = 1; r <= removals; ++r) {
      // Exact equality: the removal must be typed as the harmonic is
      // computed.  Each entry removes one harmonic at most.
      if (removed[r] == h) {
        removed[r] = TONE_REMOVED;
        drop = true;
        break;
      }
    }
    if (!drop && !ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, h, 0.0)) return false;
  }
  return true;
}

void WHITESET(const double &lower, const double &upper, const double &spectrum, double &spacing,
              double &power) {
  const double bandwidth = upper - lower;
  spacing = bandwidth <= NARROW ? NARROW_SPACING : WIDE_SPACING;
  power = 10.0 * std::log10(bandwidth) + spectrum;
}

bool WHITEGEN(const double &lower, const double &upper, const double &spacing,
              const double &spectrum, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
              std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_, double &actual) {
  const double level = 10.0 * std::log10(spacing) + spectrum;
  // Whole slices only: the remainder at the top of the band is left out.
  // A band at or below its lower limit has none; a quotient beyond the
  // integer range cannot fit the list anyway.
  const double whole = std::trunc((upper - lower) / spacing);
  const std::int32_t slices =
      whole >= 1.0 ? (whole <= 2147483647.0 ? static_cast<std::int32_t>(whole) : 2147483647) : 0;
  double freq = lower + spacing / 2.0;
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= slices; ++j) {
    if (!ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level)) return false;
    count = count + 1;
    freq = freq + spacing;
  }
  actual = 10.0 * std::log10(static_cast<double>(count)) + level;
  return true;
}

bool POWEROFF(const double &actual, const double &power) {
  // The comb may miss the band's power by this much without a warning.
  const double tolerance = static_cast<double>(0.1f);
  return std::fabs(actual - power) > tolerance;
}

bool PINKGEN(const double &reference, const double &reference_level, const double &lower,
             const double &upper, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_, double &overall) {
  const double spacing = upper - lower < NARROW ? NARROW_SPACING : WIDE_SPACING;
  // An upper limit at or below the lower one gives no slice; such a
  // quotient can be far outside the integer range, so it is tested first.
  const double whole = std::trunc((upper - lower) / spacing);
  const std::int32_t slices =
      whole >= 1.0 ? (whole <= 2147483647.0 ? static_cast<std::int32_t>(whole) : 2147483647) : 0;

  double freq = lower + spacing / 2.0;
  double intensity = 0.0;
  for (std::int32_t j = 1; j <= slices; ++j) {
    const double level = reference_level + 10.0 * std::log10(spacing) -
                         10.0 * (std::log10(freq) - std::log10(reference));
    if (!ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level)) return false;
    intensity = intensity + std::pow(10.0, level / 10.0);
    freq = freq + spacing;
  }
  overall = 10.0 * std::log10(intensity);
  return true;
}

bool BANDGEN(const double &lower, const double &upper, const std::int32_t &slices,
             const double &total, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_) {
  const double slice = (upper - lower) / static_cast<double>(slices);
  // The width of the band in dB re 1 Hz; the band level less that width
  // plus the slice's is the band level less 10 log10(slices), so the
  // components add up to the band.
  const double width = 10.0 * std::log10(upper - lower);
  const double level = total - width + 10.0 * std::log10(slice);
  for (std::int32_t j = 1; j <= slices; ++j) {
    const double freq = lower + (static_cast<double>(j - 1) + 0.5) * slice;
    if (!ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level)) return false;
  }
  return true;
}

void THIRDEDG(THIRD_EDGES &edge) {
  const double ratio = std::pow(2.0, 1.0 / 3.0);
  edge[0] = 0.0;
  edge[1] = 62.5 / std::sqrt(2.0);
  for (std::int32_t k = 2; k <= THIRD_BANDS + 1; ++k) edge[k] = ratio * edge[k - 1];
}

bool THIRDGEN(const THIRD_LEVELS &band_level, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
              std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_) {
  // A band given a level below this is left out.
  const double skip_below = static_cast<double>(-99.99999f);
  THIRD_EDGES edge{};
  THIRDEDG(edge);
  for (std::int32_t i = 1; i <= THIRD_BANDS; ++i) {
    if (band_level[i] < skip_below) continue;
    const std::int32_t n = i <= LAST_NARROW_BAND ? NARROW_BAND_COMPONENTS : WIDE_BAND_COMPONENTS;
    if (!BANDGEN(edge[i], edge[i + 1], n, band_level[i], COMP_FREQ, COMP_LEVEL, COMP_COUNT,
                 N_COMP_))
      return false;
  }
  return true;
}
