// The four-lane exponential itself, for the files compiled with AVX2 and
// FMA code in their vector functions.  Each lane follows the steps of the C
// library's own exponential (x = k ln2/128 + r, e^x = 2^(k/128) e^r, with
// the same constants, table and fused multiply-adds), so for 2^-54 <= |x| <
// 512 it gives the same bits; every other lane, and any lane that is not
// finite, is handed to std::exp.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SONABRIK_VEXP 1

#include "excitation/vexptab.hpp"

#include <cmath>
#include <cstdint>
#include <immintrin.h>

#define VEXP_TARGET __attribute__((target("avx2,fma")))

namespace vexp_detail {

// 128 / ln 2, and ln 2 / 128 in two parts, negated.
constexpr double INV_LN2N = 0x1.71547652b82fep0 * 128;
constexpr double NEG_LN2HI = -0x1.62e42fefa0000p-8;
constexpr double NEG_LN2LO = -0x1.cf79abc9e3b3ap-47;
// Adding it rounds to an integer held in the low bits of the mantissa.
constexpr double SHIFT = 0x1.8p52;
// The polynomial for e^r - 1 - r.
constexpr double C2 = 0x1.ffffffffffdbdp-2;
constexpr double C3 = 0x1.555555555543cp-3;
constexpr double C4 = 0x1.55555cf172b91p-5;
constexpr double C5 = 0x1.1111167a4d017p-7;
// The fast range: 2^-54 <= |x| < 512.
constexpr double FAST_LOW = 0x1p-54;
constexpr double FAST_HIGH = 512.0;

// The lanes outside the fast range (mask bit clear) recomputed by std::exp.
[[gnu::noinline, gnu::cold]] VEXP_TARGET inline __m256d VEXPSLOW(__m256d x, __m256d y, int fast) {
  alignas(32) double xs[4], ys[4];
  _mm256_store_pd(xs, x);
  _mm256_store_pd(ys, y);
  for (int l = 0; l < 4; ++l) {
    if ((fast & (1 << l)) == 0) ys[l] = std::exp(xs[l]);
  }
  return _mm256_load_pd(ys);
}

} // namespace vexp_detail

// The lanes whose argument lies in the fast range, 2^-54 <= |x| < 512.
VEXP_TARGET inline __m256d VEXPIN(__m256d x) {
  using namespace vexp_detail;
  const __m256d ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  return _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(FAST_LOW), _CMP_GE_OQ),
                       _mm256_cmp_pd(ax, _mm256_set1_pd(FAST_HIGH), _CMP_LT_OQ));
}

// The lanes whose argument is negative and lies in the fast range,
// -512 < x <= -2^-54: a shorter test, for callers whose arguments are
// hardly ever positive (a positive one is simply not taken as fast).
VEXP_TARGET inline __m256d VEXPNEG(__m256d x) {
  using namespace vexp_detail;
  return _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(-FAST_HIGH), _CMP_GT_OQ),
                       _mm256_cmp_pd(x, _mm256_set1_pd(-FAST_LOW), _CMP_LE_OQ));
}

// e^x in each lane, for arguments in the fast range only.
VEXP_TARGET inline __m256d VEXPFAST(__m256d x) {
  using namespace vexp_detail;
  // x = k ln2/128 + r with k an integer, |r| <= ln2/256.
  const __m256d shift = _mm256_set1_pd(SHIFT);
  const __m256d z = _mm256_mul_pd(_mm256_set1_pd(INV_LN2N), x);
  __m256d kd = _mm256_add_pd(z, shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  __m256d r = _mm256_fmadd_pd(kd, _mm256_set1_pd(NEG_LN2HI), x);
  r = _mm256_fmadd_pd(kd, _mm256_set1_pd(NEG_LN2LO), r);
  // 2^(k/128) = 2^(k div 128) * 2^((k mod 128)/128): the table entry's bits
  // with k shifted into the exponent field.  Four loads of an entry pair
  // each are faster here than two gathers.
  alignas(32) std::uint64_t idx[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(idx),
                     _mm256_and_si256(ki, _mm256_set1_epi64x(127)));
  const auto *tab = reinterpret_cast<const double *>(VEXP_TAB);
  const __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(tab + 2 * idx[0])),
                                           _mm_load_pd(tab + 2 * idx[2]), 1);
  const __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(tab + 2 * idx[1])),
                                           _mm_load_pd(tab + 2 * idx[3]), 1);
  const __m256d tail = _mm256_unpacklo_pd(e02, e13);
  const __m256i sbits = _mm256_castpd_si256(_mm256_unpackhi_pd(e02, e13));
  const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(sbits, _mm256_slli_epi64(ki, 45)));
  // e^r - 1 ~ r + r^2 (C2 + r C3) + r^4 (C4 + r C5), with the table's tail.
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d tmp = _mm256_add_pd(tail, r);
  tmp = _mm256_fmadd_pd(r2, _mm256_fmadd_pd(r, _mm256_set1_pd(C3), _mm256_set1_pd(C2)), tmp);
  tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2),
                        _mm256_fmadd_pd(r, _mm256_set1_pd(C5), _mm256_set1_pd(C4)), tmp);
  return _mm256_fmadd_pd(scale, tmp, scale);
}

// e^x in each lane, any argument.
VEXP_TARGET inline __m256d VEXP4(__m256d x) {
  const int fast_mask = _mm256_movemask_pd(VEXPIN(x));
  __m256d y = VEXPFAST(x);
  if (fast_mask != 0xF) [[unlikely]]
    y = vexp_detail::VEXPSLOW(x, y, fast_mask);
  return y;
}

#endif
