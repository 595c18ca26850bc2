// The excitation pattern: rounded-exponential auditory filters with a
// level-dependent lower skirt, sampled at 372 points of the ERB-number scale.
#include "excitation/excitpat.hpp"

#include "excitation/erbscale.hpp"
#include "excitation/excitpath.hpp"
#include "excitation/excitsum.hpp"
#include "excitation/excitvec.hpp"
#include "excitation/vexp.hpp"
#include "excitation/workpool.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace excit_detail;

namespace {

// Level per ERB of components FIRST to LAST: a symmetric filter centred on
// the component.  Components below it lie within g < 1 and are all taken;
// the list is ascending, so the sum ends at the first component beyond five
// times the centre.
void ERBLVSCL(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const std::int32_t &FIRST, const std::int32_t &LAST) {
  const std::int32_t count = COMP_COUNT;
  for (std::int32_t i = FIRST; i <= LAST; ++i) {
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

// The excitation levels of grid points FIRST to LAST (from 1) into
// LEVEL[FIRST - 1] to LEVEL[LAST - 1].
void GRIDSCL(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
             std::span<const double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
             const std::int32_t &FIRST, const std::int32_t &LAST, double *LEVEL) {
  const std::int32_t count = COMP_COUNT;
  const GRID_POINT *grid = GRIDPTS();
  for (std::int32_t n = FIRST; n <= LAST; ++n) {
    const double fc = grid[n - 1].fc;
    const double p = grid[n - 1].p;
    const double k = grid[n - 1].k;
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
    LEVEL[n - 1] = std::log10(s) * DB_FACTOR;
  }
}

// Terms of the sums of a list of n components, about: n^2 for the levels
// per ERB, n for each grid point.  One thread takes this many, so that the
// time a thread needs to start is small beside its share
// (docs/performance.md).
constexpr std::int64_t TERMS_PER_THREAD = 1 << 17;

// The sums of one pattern, on one way, split into pieces: each piece a run
// of whole sums, each sum formed as in one piece.
struct PIECES {
  std::span<const double> freq;
  std::span<const double> level;
  std::span<double> erb_level;
  std::int32_t count;
  bool vector;
  std::int32_t size; // components or grid points per piece, a multiple of 4
  double *grid_level;
};

void ERB_PIECE(const PIECES &w, std::int32_t piece) {
  const std::int32_t first = 1 + piece * w.size;
  const std::int32_t last = std::min(w.count, first + w.size - 1);
  if (w.vector)
    ERBLVVEC(w.freq, w.level, w.erb_level, w.count, first, last);
  else
    ERBLVSCL(w.freq, w.level, w.erb_level, w.count, first, last);
}

void GRID_PIECE(const PIECES &w, std::int32_t piece) {
  const std::int32_t first = 1 + piece * w.size;
  const std::int32_t last = std::min(GRIDCNT(), first + w.size - 1);
  if (w.vector)
    GRIDVEC(w.freq, w.level, w.erb_level, w.count, first, last, w.grid_level);
  else
    GRIDSCL(w.freq, w.level, w.erb_level, w.count, first, last, w.grid_level);
}

// Pieces of a multiple of 4 sums, about four for each thread, so that a
// thread whose pieces are short takes another.
std::int32_t PIECE_SIZE(std::int32_t sums, std::int32_t threads) {
  const std::int32_t pieces = 4 * threads;
  const std::int32_t size = (sums + pieces - 1) / pieces;
  return std::max<std::int32_t>(4, (size + 3) / 4 * 4);
}

} // namespace

const GRID_POINT *excit_detail::GRIDPTS() {
  static const std::vector<GRID_POINT> grid = [] {
    std::vector<GRID_POINT> g(static_cast<std::size_t>(GRIDCNT()));
    double e = FIRST_E;
    for (GRID_POINT &q : g) {
      q.e = e;
      q.fc = ERBTOFQ(e);
      q.p = SLOPEPAR(q.fc);
      q.k = LEVFAC(q.p);
      e = e + STEP_E;
    }
    return g;
  }();
  return grid.data();
}

std::int32_t EXCITTHR(const std::int32_t &COMP_COUNT) {
  const std::int64_t n = COMP_COUNT;
  const std::int64_t terms = n * n + GRIDCNT() * n;
  if (terms < 2 * TERMS_PER_THREAD) return 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(THREADCNT(), terms / TERMS_PER_THREAD));
}

EXCIT_PATH EXCITWAY() {
#ifdef SONABRIK_SCALAR_ONLY
  return EXCIT_PATH::SCALAR;
#else
  return VEXPOK() ? EXCIT_PATH::VECTOR : EXCIT_PATH::SCALAR;
#endif
}

void EXCITRUN(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK, const EXCIT_PATH &PATH, const std::int32_t &THREADS) {
  // Levels in dB become intensities relative to 0 dB.
  for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
    COMP_LEVEL[i] = std::pow(DB_FACTOR, COMP_LEVEL[i] / DB_FACTOR);
  }
  const std::int32_t points = GRIDCNT();
  std::array<double, 512> grid_level;
  PIECES w{COMP_FREQ,
           COMP_LEVEL,
           COMP_ERB_LEVEL,
           COMP_COUNT,
           PATH == EXCIT_PATH::VECTOR && VEXPCPU(),
           0,
           grid_level.data()};
  // Every level per ERB is complete before the first point is computed.
  if (THREADS <= 1) {
    w.size = COMP_COUNT;
    if (COMP_COUNT > 0) ERB_PIECE(w, 0);
    w.size = points;
    GRID_PIECE(w, 0);
  } else {
    // The pieces are taken last first: a sum takes longer the more
    // components lie below its centre, so the longest go first and the
    // shortest fill the gaps at the end.
    w.size = PIECE_SIZE(COMP_COUNT, THREADS);
    const std::int32_t erb_pieces = (COMP_COUNT + w.size - 1) / w.size;
    POOLFOR(erb_pieces, THREADS, [&](std::int32_t piece) { ERB_PIECE(w, erb_pieces - 1 - piece); });
    w.size = PIECE_SIZE(points, THREADS);
    const std::int32_t grid_pieces = (points + w.size - 1) / w.size;
    POOLFOR(grid_pieces, THREADS,
            [&](std::int32_t piece) { GRID_PIECE(w, grid_pieces - 1 - piece); });
  }
  // The rows in grid order.
  const GRID_POINT *grid = GRIDPTS();
  for (std::int32_t n = 0; n < points; ++n)
    SINK.ROW(SINK.context, grid[n].fc, grid[n].e, grid_level[n]);
}

void EXCITPAT(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK) {
  EXCITRUN(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT, SINK, EXCITWAY(),
           EXCITTHR(COMP_COUNT));
}
