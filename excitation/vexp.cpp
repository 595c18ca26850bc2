// The four-lane exponential over arrays, its check against std::exp and the
// guard of the four-lane path.
#include "excitation/vexp.hpp"

#include "excitation/vexp4.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The fixed check set: the edges of the fast range and of the double range
// of the result, each with both signs, then arguments spread evenly (with a
// varying fraction, so that every table entry is met) over [-512, 0), the
// range of the filter weights, and more densely over [-40, 0), where most
// of the weights lie, and over the positive range.
constexpr std::int32_t CHECK_SPREAD = 1024;
constexpr std::int32_t CHECK_COUNT = 28 + 3 * CHECK_SPREAD;

void CHECKSET(std::array<double, CHECK_COUNT> &x) {
  const double edges[] = {0.0,
                          0x1p-54,
                          std::nextafter(0x1p-54, 0.0),
                          std::nextafter(0x1p-54, 1.0),
                          std::nextafter(512.0, 0.0),
                          512.0,
                          700.0,
                          709.78,
                          745.0,
                          745.2,
                          746.0,
                          1e-300,
                          0x1p-1022,
                          std::numeric_limits<double>::denorm_min()};
  std::int32_t n = 0;
  for (const double e : edges) {
    x[n++] = e;
    x[n++] = -e;
  }
  // The fractional part of k times the golden ratio: spread and never
  // repeating, so the arguments fall on every part of each interval.
  const double golden = 0.6180339887498949;
  for (std::int32_t k = 0; k < CHECK_SPREAD; ++k) {
    const double frac = k * golden - std::floor(k * golden);
    x[n++] = -512.0 * (k + frac) / CHECK_SPREAD;
    x[n++] = -40.0 * (k + frac) / CHECK_SPREAD;
    x[n++] = 512.0 * (k + frac) / CHECK_SPREAD;
  }
}

} // namespace

#ifdef SONABRIK_VEXP

bool VEXPCPU() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

VEXP_TARGET void VEXPN(std::span<const double> x, std::span<double> y) {
  const std::size_t n = x.size();
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) _mm256_storeu_pd(&y[k], VEXP4(_mm256_loadu_pd(&x[k])));
  if (k < n) {
    alignas(32) double xs[4] = {0.0, 0.0, 0.0, 0.0}, ys[4];
    for (std::size_t l = 0; k + l < n; ++l) xs[l] = x[k + l];
    _mm256_store_pd(ys, VEXP4(_mm256_load_pd(xs)));
    for (std::size_t l = 0; k + l < n; ++l) y[k + l] = ys[l];
  }
}

#else

bool VEXPCPU() {
  return false;
}

void VEXPN(std::span<const double> x, std::span<double> y) {
  for (std::size_t k = 0; k < x.size(); ++k) y[k] = std::exp(x[k]);
}

#endif

std::int32_t VEXPCHK() {
  std::array<double, CHECK_COUNT> x, y;
  CHECKSET(x);
  VEXPN(x, y);
  std::int32_t differ = 0;
  for (std::int32_t n = 0; n < CHECK_COUNT; ++n) {
    // Read through a volatile, so that the compiler cannot work the
    // reference out itself: it must be the library's own result.
    volatile double arg = x[n];
    const double ref = std::exp(arg);
    if (std::memcmp(&ref, &y[n], sizeof ref) != 0) ++differ;
  }
  return differ;
}

bool VEXPOK() {
  // Found at the first call; a function-local static is initialised once
  // even when several threads call at the same time.
  static const bool ok = VEXPCPU() && VEXPCHK() == 0;
  return ok;
}
