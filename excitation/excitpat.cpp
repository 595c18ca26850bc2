// The excitation pattern: rounded-exponential auditory filters with a
// level-dependent lower skirt, sampled at 372 points of the ERB-number scale.
#include "excitation/excitpat.hpp"

#include "excitation/erbscale.hpp"
#include "excitation/excitpath.hpp"
#include "excitation/excitsum.hpp"
#include "excitation/excitvec.hpp"
#include "excitation/vexp.hpp"

#include <cmath>

using namespace excit_detail;

namespace {

// Level per ERB of each component: a symmetric filter centred on the
// component.  Components below it lie within g < 1 and are all taken; the
// list is ascending, so the sum ends at the first component beyond five
// times the centre.
void ERBLVSCL(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT) {
  const std::int32_t count = COMP_COUNT;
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
}

// The grid: E grows by repeated addition, so it carries their rounding.
void GRIDSCL(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
             std::span<const double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
             const ROW_SINK &SINK) {
  const std::int32_t count = COMP_COUNT;
  const std::int32_t points = GRIDCNT();
  double e = FIRST_E;
  for (std::int32_t n = 1; n <= points; ++n) {
    double fc = ERBTOFQ(e);
    const double p = SLOPEPAR(fc);
    const double k = LEVFAC(p);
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

} // namespace

EXCIT_PATH EXCITWAY() {
#ifdef SONABRIK_SCALAR_ONLY
  return EXCIT_PATH::SCALAR;
#else
  return VEXPOK() ? EXCIT_PATH::VECTOR : EXCIT_PATH::SCALAR;
#endif
}

void EXCITRUN(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK, const EXCIT_PATH &PATH) {
  // Levels in dB become intensities relative to 0 dB.
  for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
    COMP_LEVEL[i] = std::pow(DB_FACTOR, COMP_LEVEL[i] / DB_FACTOR);
  }
  // Every level per ERB is complete before the first point is computed.
  if (PATH == EXCIT_PATH::VECTOR && VEXPCPU()) {
    ERBLVVEC(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT);
    GRIDVEC(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT, SINK);
  } else {
    ERBLVSCL(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT);
    GRIDSCL(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT, SINK);
  }
}

void EXCITPAT(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK) {
  EXCITRUN(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT, SINK, EXCITWAY());
}
