// The excitation sums four at a time.  Each lane is one sum, of one
// component's level per ERB or of one grid point, and adds exactly the terms
// the scalar loops add, formed by the same operations in the same order, so
// each sum comes out with the same bits.  A lane whose sum has ended keeps
// its value while the others go on; the group ends with its last lane.
//
// Per term the scalar code forms g, then t = g p, then (1 + t) e^(-t) I + S.
// Here -t is formed as g (-p) or as -(g p) (the same value: a product only
// changes its sign with a factor's) and 1 + t as 1 - (-t) (the same sum).
// The terms go in blocks: first the arguments -t of a block are formed,
// with the end of each lane's sum, the choice of skirt and the test of the
// exponential's fast range; then the block's terms are added in order.  A
// block whose arguments all lie in the fast range (the test takes negative
// arguments only: a positive one, which only a list out of order can give,
// sends its block down the checked way) and whose lanes are all still
// summing takes the exponential without its range test.
#include "excitation/excitvec.hpp"

#include "excitation/excitsum.hpp"
#include "excitation/vexp4.hpp"

#include <algorithm>
#include <cmath>

using namespace excit_detail;

#ifdef SONABRIK_VEXP

namespace {

// Terms whose arguments are formed together before they are added.
constexpr std::int32_t BLOCK = 32;

// One block of terms: the argument x = -t of term b in each lane and the
// lanes still summing at it.
struct TERM_BLOCK {
  __m256d x[BLOCK];
  __m256d live[BLOCK];
};

// True in every lane, in no lane.
VEXP_TARGET inline bool EVERY(__m256d mask) {
  return _mm256_movemask_pd(mask) == 0xF;
}
VEXP_TARGET inline bool NONE(__m256d mask) {
  return _mm256_movemask_pd(mask) == 0;
}

// Adds terms 0 .. n - 1 of the block, term b with the intensity
// intensity[b], to the sums: S <- (1 - x) e^x I + S, in each lane where
// the sum goes on; the other lanes add +0, which leaves a sum as it is (a
// sum starts at +0 and so is never -0).  `clean`: every argument lies in
// the fast range and every lane sums every term.
VEXP_TARGET inline __m256d ADDBLOCK(const TERM_BLOCK &blk, const double *intensity, std::int32_t n,
                                    bool clean, __m256d sum) {
  const __m256d one = _mm256_set1_pd(1.0);
  if (clean) {
    for (std::int32_t b = 0; b < n; ++b) {
      const __m256d x = blk.x[b];
      const __m256d w = _mm256_mul_pd(_mm256_sub_pd(one, x), VEXPFAST(x));
      sum = _mm256_add_pd(_mm256_mul_pd(w, _mm256_set1_pd(intensity[b])), sum);
    }
  } else {
    for (std::int32_t b = 0; b < n; ++b) {
      const __m256d x = blk.x[b];
      const __m256d w = _mm256_mul_pd(_mm256_sub_pd(one, x), VEXP4(x));
      const __m256d term = _mm256_mul_pd(w, _mm256_set1_pd(intensity[b]));
      sum = _mm256_add_pd(_mm256_and_pd(term, blk.live[b]), sum);
    }
  }
  return sum;
}

} // namespace

VEXP_TARGET void ERBLVVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
                          std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
                          const std::int32_t &FIRST, const std::int32_t &LAST) {
  const std::int32_t count = COMP_COUNT;
  const std::int32_t last = LAST;
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d max_dist = _mm256_set1_pd(MAX_DIST);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d minus_one = _mm256_set1_pd(-1.0);
  TERM_BLOCK blk;
  for (std::int32_t i0 = FIRST; i0 <= last; i0 += 4) {
    // Lane l sums for component i0 + l; lanes past the last repeat it, and
    // their sums are dropped.
    alignas(32) double f[4], minus_p[4], index[4], s[4];
    for (std::int32_t l = 0; l < 4; ++l) {
      const std::int32_t i = std::min(i0 + l, last);
      f[l] = COMP_FREQ[i];
      minus_p[l] = -SLOPEPAR(f[l]);
      index[l] = i;
    }
    const __m256d fv = _mm256_load_pd(f);
    const __m256d npv = _mm256_load_pd(minus_p);
    const __m256d iv = _mm256_load_pd(index);
    // own[d]: the lanes whose own component lies at or before i0 + d.
    __m256d own[4];
    for (std::int32_t d = 0; d < 4; ++d) {
      own[d] = _mm256_cmp_pd(_mm256_set1_pd(i0 + d), iv, _CMP_GE_OQ);
    }
    __m256d sum = _mm256_setzero_pd();
    __m256d live = all;
    bool over = false;
    for (std::int32_t j0 = 1; j0 <= count && !over; j0 += BLOCK) {
      const std::int32_t m = std::min(BLOCK, count - j0 + 1);
      std::int32_t n = m;
      __m256d fast = all;
      for (std::int32_t b = 0; b < m; ++b) {
        const std::int32_t j = j0 + b;
        // g = |(f - f_j) / f|; from its own component on, a lane's sum ends
        // at the first g > 4.
        const __m256d g = _mm256_andnot_pd(
            sign, _mm256_div_pd(_mm256_sub_pd(fv, _mm256_set1_pd(COMP_FREQ[j])), fv));
        if (j >= i0) {
          const __m256d ended =
              _mm256_and_pd(_mm256_cmp_pd(g, max_dist, _CMP_GT_OQ), own[std::min(j - i0, 3)]);
          live = _mm256_andnot_pd(ended, live);
          if (NONE(live)) {
            n = b;
            over = true;
            break;
          }
        }
        // Ended lanes get a harmless argument: they never send the
        // exponential down its slow path.
        const __m256d x = _mm256_blendv_pd(minus_one, _mm256_mul_pd(g, npv), live);
        fast = _mm256_and_pd(fast, VEXPNEG(x));
        blk.x[b] = x;
        blk.live[b] = live;
      }
      const bool clean = EVERY(fast) && EVERY(live);
      sum = ADDBLOCK(blk, &COMP_LEVEL[j0], n, clean, sum);
    }
    _mm256_store_pd(s, sum);
    for (std::int32_t l = 0; l < 4 && i0 + l <= last; ++l) {
      COMP_ERB_LEVEL[i0 + l] = DB_FACTOR * std::log10(s[l]);
    }
  }
}

VEXP_TARGET void GRIDVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
                         std::span<const double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
                         const std::int32_t &FIRST, const std::int32_t &LAST, double *LEVEL) {
  const std::int32_t count = COMP_COUNT;
  const std::int32_t points = LAST;
  const GRID_POINT *grid = GRIDPTS();
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d max_dist = _mm256_set1_pd(MAX_DIST);
  const __m256d min_slope = _mm256_set1_pd(MIN_SLOPE);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d minus_one = _mm256_set1_pd(-1.0);
  TERM_BLOCK blk;
  for (std::int32_t n0 = FIRST; n0 <= points; n0 += 4) {
    // Lane l is the point n0 + l; lanes past the last point repeat it.
    const std::int32_t lanes = std::min(4, points - n0 + 1);
    alignas(32) double fc[4], p[4], k[4], s[4];
    for (std::int32_t l = 0; l < 4; ++l) {
      const GRID_POINT &g = grid[n0 - 1 + std::min(l, lanes - 1)];
      fc[l] = g.fc;
      p[l] = g.p;
      k[l] = g.k;
    }
    const __m256d fcv = _mm256_load_pd(fc);
    const __m256d pv = _mm256_load_pd(p);
    const __m256d kv = _mm256_load_pd(k);
    __m256d sum = _mm256_setzero_pd();
    // A lane is on the lower skirt from the first component on and leaves
    // it, for good, at the first component not below its centre; from then
    // on its sum ends at the first g > 4.
    __m256d lower = all;
    __m256d live = all;
    bool over = false;
    for (std::int32_t j0 = 1; j0 <= count && !over; j0 += BLOCK) {
      const std::int32_t m = std::min(BLOCK, count - j0 + 1);
      std::int32_t n = m;
      __m256d fast = all;
      for (std::int32_t b = 0; b < m; ++b) {
        const std::int32_t j = j0 + b;
        const __m256d fj = _mm256_set1_pd(COMP_FREQ[j]);
        lower = _mm256_and_pd(lower, _mm256_cmp_pd(fj, fcv, _CMP_LT_OQ));
        // g = (f_j - fc) / fc, the negation of (fc - f_j) / fc, whose
        // magnitude the lower skirt takes.
        const __m256d q = _mm256_div_pd(_mm256_sub_pd(fj, fcv), fcv);
        live =
            _mm256_andnot_pd(_mm256_andnot_pd(lower, _mm256_cmp_pd(q, max_dist, _CMP_GT_OQ)), live);
        if (NONE(live)) {
          n = b;
          over = true;
          break;
        }
        const __m256d g = _mm256_andnot_pd(_mm256_and_pd(lower, sign), q);
        // The lower-skirt slope p - (X_j - 51) k, held at its floor.
        const __m256d xm = _mm256_set1_pd(COMP_ERB_LEVEL[j] + MINUS_REF);
        const __m256d pl = _mm256_max_pd(min_slope, _mm256_sub_pd(pv, _mm256_mul_pd(xm, kv)));
        const __m256d pj = _mm256_blendv_pd(pv, pl, lower);
        const __m256d x =
            _mm256_blendv_pd(minus_one, _mm256_xor_pd(_mm256_mul_pd(g, pj), sign), live);
        fast = _mm256_and_pd(fast, VEXPNEG(x));
        blk.x[b] = x;
        blk.live[b] = live;
      }
      const bool clean = EVERY(fast) && EVERY(live);
      sum = ADDBLOCK(blk, &COMP_LEVEL[j0], n, clean, sum);
    }
    _mm256_store_pd(s, sum);
    for (std::int32_t l = 0; l < lanes; ++l) {
      double sl = s[l];
      if (sl < MIN_EXCIT) sl = MIN_EXCIT;
      LEVEL[n0 - 1 + l] = std::log10(sl) * DB_FACTOR;
    }
  }
}

#else

// Never called: without the four-lane code VEXPCPU() is false.
void ERBLVVEC(std::span<const double>, std::span<const double>, std::span<double>,
              const std::int32_t &, const std::int32_t &, const std::int32_t &) {}
void GRIDVEC(std::span<const double>, std::span<const double>, std::span<const double>,
             const std::int32_t &, const std::int32_t &, const std::int32_t &, double *) {}

#endif
