// The reference library's algorithms (table-driven exponential and
// logarithm, the power through a logarithm with a tail), with every
// multiply-add that its FMA build fuses written as a fused one.  The tables
// are in the *_data.c files beside this one.
//
// Copyright (c) 2018, Arm Limited (the algorithms and tables).
// SPDX-License-Identifier: MIT
#include "web/hostmath/hostmath.hpp"

#include "web/hostmath/tables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace hostmath {

namespace {

inline std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}
inline std::uint32_t top12(double x) {
  return static_cast<std::uint32_t>(bits(x) >> 52);
}

// a * b + c rounded once, without a hardware fused multiply-add (which
// WebAssembly lacks, and whose software form in its C library is slow):
// the product split exactly into a sum of two doubles, c added to its
// high part exactly, the two low parts added with rounding to odd, and
// the whole rounded to nearest once.  Rounding the small part to odd
// keeps the information that the final rounding needs, so the result is
// the correctly rounded one.  Exact when nothing overflows and the
// product's low part stays normal, which holds for every call below (the
// arguments of the table methods are scaled into a moderate range).
inline double two_sum(double a, double b, double &err) {
  const double s = a + b;
  const double bb = s - a;
  err = (a - (s - bb)) + (b - bb);
  return s;
}
inline void split(double a, double &hi, double &lo) {
  const double c = 134217729.0 * a; // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}
inline double two_product(double a, double b, double &err) {
  const double p = a * b;
  double ah = 0, al = 0, bh = 0, bl = 0;
  split(a, ah, al);
  split(b, bh, bl);
  err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return p;
}
inline double add_round_to_odd(double a, double b) {
  double err = 0;
  const double s = two_sum(a, b, err);
  std::uint64_t u = 0;
  std::memcpy(&u, &s, sizeof u);
  if (err == 0 || (u & 1)) return s;
  // s is even and inexact: the odd neighbour on the side of the exact sum.
  u += (err > 0) == (s > 0) ? 1 : -1;
  double r;
  std::memcpy(&r, &u, sizeof r);
  return r;
}
inline double fma_exact(double a, double b, double c) {
  double pl = 0, sl = 0;
  const double ph = two_product(a, b, pl);
  const double sh = two_sum(c, ph, sl);
  return sh + add_round_to_odd(sl, pl);
}

constexpr std::uint64_t exponent_bits = 0x7ff0000000000000;

// The same, most often without the exact product: with p the rounded
// product and s + t = p + c exactly, a * b + c = s + t + e where e, the
// product's rounding error, is at most half an ulp of p.  When |t| plus
// that bound stays below half an ulp of s (a quarter just above a power of
// two, where the ulp below is half as large), rounding the exact value
// gives s itself.
inline double fma(double a, double b, double c) {
  const double p = a * b;
  double t = 0;
  const double s = two_sum(p, c, t);
  const std::uint64_t sb = bits(s), se = sb & exponent_bits, pe = bits(p) & exponent_bits;
  // Normal values only, with room for the half ulps to be normal too.
  if (se > (54ull << 52) && se < exponent_bits && pe > (54ull << 52) && pe < exponent_bits) {
    const bool power_of_two = (sb & 0x000fffffffffffff) == 0;
    const double half_ulp_s = from_bits(se - ((power_of_two ? 54ull : 53ull) << 52));
    const double half_ulp_p = from_bits(pe - (53ull << 52));
    if (std::fabs(t) + half_ulp_p < half_ulp_s) return s;
  }
  return fma_exact(a, b, c);
}

// fma_within: c dominates: |a * b| <= |c| and the product's rounding error
// is at most `error`, and every value near a * b + c lies where half the
// gap between doubles is at least `half` (a binade known to the caller);
// then s is the rounded value when |t| < half - error.
inline double fma_within(double a, double b, double c, double bound) {
  const double p = a * b;
  const double s = p + c;
  const double t = p - (s - c);
  if (std::fabs(t) < bound) return s;
  return fma_exact(a, b, c);
}

// The same with the bound for values from just below 1/2 (half the gap
// 2^-55) to above it (2^-54; 2^-55 again at 1/2 itself, whose lower
// neighbour is nearer).
inline double fma_around_half(double a, double b, double c, double error) {
  const double p = a * b;
  const double s = p + c;
  const double t = p - (s - c);
  if (std::fabs(t) < (s > 0.5 ? 0x1p-54 : 0x1p-55) - error) return s;
  return fma_exact(a, b, c);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

inline double oflow(std::uint32_t sign) {
  return sign ? -inf : inf;
}
inline double uflow(std::uint32_t sign) {
  return sign ? -0.0 : 0.0;
}

// ---- exponential

constexpr int exp_n = 1 << EXP_TABLE_BITS;
const auto &E = sonabrik_exp_data;

// scale * (1 + tmp) where the exponent of scale may be out of range.
double exp_special(double tmp, std::uint64_t sbits, std::uint64_t ki) {
  if ((ki & 0x80000000) == 0) {
    sbits -= 1009ull << 52;
    const double scale = from_bits(sbits);
    return 0x1p1009 * fma(scale, tmp, scale);
  }
  sbits += 1022ull << 52;
  const double scale = from_bits(sbits);
  // Not fused here: scale * tmp is formed once for both sums below.
  double y = scale + scale * tmp;
  if (std::fabs(y) < 1.0) {
    const double one = y < 0.0 ? -1.0 : 1.0;
    double lo = scale - y + scale * tmp;
    const double hi = one + y;
    lo = one - hi + y + lo;
    y = (hi + lo) - one;
    if (y == 0.0) y = from_bits(sbits & 0x8000000000000000);
  }
  return 0x1p-1022 * y;
}

} // namespace

void exp_inner_terms(double r, double &high, double &low) {
  const double c2 = E.poly[5 - EXP_POLY_ORDER], c3 = E.poly[6 - EXP_POLY_ORDER];
  const double c4 = E.poly[7 - EXP_POLY_ORDER], c5 = E.poly[8 - EXP_POLY_ORDER];
  high = fma_within(r, c5, c4, 0x1p-58 - 0x1p-68);
  low = fma_around_half(r, c3, c2, 0x1p-63);
}

namespace {

// sign * e^(x + xtail).
double exp_inline(double x, double xtail, std::uint32_t sign_bias) {
  std::uint32_t abstop = top12(x) & 0x7ff;
  if (abstop - top12(0x1p-54) >= top12(512.0) - top12(0x1p-54)) {
    if (abstop - top12(0x1p-54) >= 0x80000000) {
      const double one = 1.0 + x;
      return sign_bias ? -one : one;
    }
    if (abstop >= top12(1024.0)) return (bits(x) >> 63) ? uflow(sign_bias) : oflow(sign_bias);
    abstop = 0;
  }
  const double z = E.invln2N * x;
  double kd = z + E.shift;
  const std::uint64_t ki = bits(kd);
  kd -= E.shift;
  // kd is a whole number below 2^17 in magnitude here (|x| < 1024 gives
  // less than 2^18, and |x| >= 512 takes exp_special's scaling, where the
  // general form is kept), and negln2hiN has 36 significant bits, so the
  // first product is exact and its fused sum a plain one.
  double r = abstop != 0 ? fma(kd, E.negln2loN, x + kd * E.negln2hiN)
                         : fma(kd, E.negln2loN, fma(kd, E.negln2hiN, x));
  r += xtail;
  const std::uint64_t idx = 2 * (ki % exp_n);
  const std::uint64_t top = (ki + sign_bias) << (52 - EXP_TABLE_BITS);
  const double tail = from_bits(E.tab[idx]);
  const std::uint64_t sbits = E.tab[idx + 1] + top;
  const double r2 = r * r;
  // With c2 to c5 the polynomial's coefficients E.poly[5 - EXP_POLY_ORDER]
  // to E.poly[8 - EXP_POLY_ORDER] (exp_inner_terms): |r| < 0.003 (r is x less the nearest multiple
  // of ln2/N, with a tail far smaller), so r c5 + c4 stays within [2^-5, 2^-4), where half the gap
  // is 2^-58, with a product below 2^-15 (its error below 2^-68); and
  // r c3 + c2 within 0.4995 to 0.5005, around 1/2, with a product below
  // 2^-10 (its error below 2^-63).
  double high = 0, low = 0;
  exp_inner_terms(r, high, low);
  const double tmp = fma(r2 * r2, high, fma(r2, low, tail + r));
  if (abstop == 0) return exp_special(tmp, sbits, ki);
  const double scale = from_bits(sbits);
  return fma(scale, tmp, scale);
}

// ---- natural logarithm

const auto &L = sonabrik_log_data;

// ---- the power's logarithm, with a tail

const auto &P = sonabrik_pow_log_data;
constexpr int pow_n = 1 << POW_LOG_TABLE_BITS;
constexpr std::uint64_t pow_off = 0x3fe6955500000000;

double log_inline(std::uint64_t ix, double *tail) {
  const std::uint64_t tmp = ix - pow_off;
  const int i = static_cast<int>((tmp >> (52 - POW_LOG_TABLE_BITS)) % pow_n);
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & 0xfffULL << 52);
  const double z = from_bits(iz);
  const double kd = k;
  const double invc = P.tab[i].invc, logc = P.tab[i].logc, logctail = P.tab[i].logctail;
  const double r = fma(z, invc, -1.0);
  const double t1 = fma(kd, P.ln2hi, logc);
  const double t2 = t1 + r;
  const double lo1 = fma(kd, P.ln2lo, logctail);
  const double lo2 = t1 - t2 + r;
  const double *A = P.poly;
  const double ar = A[0] * r;
  const double ar2 = r * ar;
  const double ar3 = r * ar2;
  const double hi = t2 + ar2;
  const double lo3 = fma(ar, r, -ar2);
  const double lo4 = t2 - hi + ar2;
  const double p =
      ar3 * fma(ar2, fma(ar2, fma(r, A[6], A[5]), fma(r, A[4], A[3])), fma(r, A[2], A[1]));
  const double lo = lo1 + lo2 + lo3 + lo4 + p;
  const double y = hi + lo;
  *tail = hi - y + lo;
  return y;
}

int checkint(std::uint64_t iy) {
  const int e = static_cast<int>(iy >> 52 & 0x7ff);
  if (e < 0x3ff) return 0;
  if (e > 0x3ff + 52) return 2;
  if (iy & ((1ULL << (0x3ff + 52 - e)) - 1)) return 0;
  if (iy & (1ULL << (0x3ff + 52 - e))) return 1;
  return 2;
}

bool zeroinfnan(std::uint64_t i) {
  return 2 * i - 1 >= 2 * bits(inf) - 1;
}

} // namespace

double exp(double x) {
  // Infinities and NaN; the power never passes them on.
  if ((top12(x) & 0x7ff) >= top12(inf)) return x == -inf ? 0.0 : 1.0 + x;
  return exp_inline(x, 0.0, 0);
}

double log(double x) {
  const std::uint64_t lo_bound = bits(1.0 - 0x1p-4), hi_bound = bits(1.0 + 0x1.09p-4);
  std::uint64_t ix = bits(x);
  const std::uint32_t top = static_cast<std::uint32_t>(ix >> 48);
  if (ix - lo_bound < hi_bound - lo_bound) {
    if (ix == bits(1.0)) return 0;
    const double *B = L.poly1;
    const double r = x - 1.0;
    const double r2 = r * r;
    const double r3 = r * r2;
    const double poly = fma(r3,
                            fma(r3, fma(r3, B[10], fma(r2, B[9], fma(r, B[8], B[7]))),
                                fma(r2, B[6], fma(r, B[5], B[4]))),
                            fma(r2, B[3], fma(r, B[2], B[1])));
    double w = r * 0x1p27;
    const double rhi = r + w - w;
    const double rlo = r - rhi;
    w = rhi * rhi * B[0];
    const double hi = r + w;
    double lo = r - hi + w;
    lo = fma(B[0] * rlo, rhi + r, lo);
    double y = fma(r3, poly, lo);
    y += hi;
    return y;
  }
  if (top - 0x0010 >= 0x7ff0 - 0x0010) {
    if (ix * 2 == 0) return -inf;
    if (ix == bits(inf)) return x;
    if ((top & 0x8000) || (top & 0x7ff0) == 0x7ff0) return nan;
    ix = bits(x * 0x1p52);
    ix -= 52ULL << 52;
  }
  constexpr std::uint64_t off = 0x3fe6000000000000;
  constexpr int n = 1 << LOG_TABLE_BITS;
  const std::uint64_t tmp = ix - off;
  const int i = static_cast<int>((tmp >> (52 - LOG_TABLE_BITS)) % n);
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & 0xfffULL << 52);
  const double invc = L.tab[i].invc, logc = L.tab[i].logc;
  const double z = from_bits(iz);
  const double r = fma(z, invc, -1.0);
  const double kd = k;
  const double w = fma(kd, L.ln2hi, logc);
  const double hi = w + r;
  const double lo = fma(kd, L.ln2lo, w - hi + r);
  const double r2 = r * r;
  const double *A = L.poly;
  const double y =
      fma(r * r2, fma(r2, fma(r, A[4], A[3]), fma(r, A[2], A[1])), fma(r2, A[0], lo)) + hi;
  return y;
}

double log10(double x) {
  constexpr double two54 = 1.80143985094819840000e+16;
  constexpr double ivln10 = 4.34294481903251816668e-01;
  constexpr double log10_2hi = 3.01029995663611771306e-01;
  constexpr double log10_2lo = 3.69423907715893078616e-13;
  std::uint64_t u = bits(x);
  std::int32_t hx = static_cast<std::int32_t>(u >> 32);
  const std::uint32_t lx = static_cast<std::uint32_t>(u);
  std::int32_t k = 0;
  if (hx < 0x00100000) {
    if (((hx & 0x7fffffff) | lx) == 0) return -inf;
    if (hx < 0) return nan;
    k -= 54;
    x *= two54;
    u = bits(x);
    hx = static_cast<std::int32_t>(u >> 32);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  const std::int32_t i =
      static_cast<std::int32_t>((static_cast<std::uint32_t>(k) & 0x80000000) >> 31);
  hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
  const double y = static_cast<double>(k + i);
  x = from_bits((static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx)) << 32) |
                (bits(x) & 0xffffffffu));
  const double z = y * log10_2lo + ivln10 * log(x);
  return z + y * log10_2hi;
}

double pow(double x, double y) {
  std::uint32_t sign_bias = 0;
  std::uint64_t ix = bits(x);
  const std::uint64_t iy = bits(y);
  std::uint32_t topx = top12(x);
  const std::uint32_t topy = top12(y);
  if (topx - 0x001 >= 0x7ff - 0x001 || (topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
    if (zeroinfnan(iy)) {
      if (2 * iy == 0) return 1.0;
      if (ix == bits(1.0)) return 1.0;
      if (2 * ix > 2 * bits(inf) || 2 * iy > 2 * bits(inf)) return x + y;
      if (2 * ix == 2 * bits(1.0)) return 1.0;
      if ((2 * ix < 2 * bits(1.0)) == !(iy >> 63)) return 0.0;
      return y * y;
    }
    if (zeroinfnan(ix)) {
      double x2 = x * x;
      if (ix >> 63 && checkint(iy) == 1) x2 = -x2;
      return iy >> 63 ? 1 / x2 : x2;
    }
    if (ix >> 63) {
      const int yint = checkint(iy);
      if (yint == 0) return nan;
      if (yint == 1) sign_bias = 0x800 << EXP_TABLE_BITS;
      ix &= 0x7fffffffffffffff;
      topx &= 0x7ff;
    }
    if ((topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
      if (ix == bits(1.0)) return 1.0;
      if ((topy & 0x7ff) < 0x3be) return ix > bits(1.0) ? 1.0 + y : 1.0 - y;
      return (ix > bits(1.0)) == (topy < 0x800) ? inf : 0.0;
    }
    if (topx == 0) {
      ix = bits(x * 0x1p52);
      ix &= 0x7fffffffffffffff;
      ix -= 52ULL << 52;
    }
  }
  double lo = 0;
  const double hi = log_inline(ix, &lo);
  const double ehi = y * hi;
  const double elo = fma(y, lo, fma(y, hi, -ehi));
  return exp_inline(ehi, elo, sign_bias);
}

} // namespace hostmath
