#include "corrections/interp.hpp"

#include "recio/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

void LOCATE(const double *xx, const std::int32_t &n, const double &x, std::int32_t &j) {
  std::int32_t lower = 0;
  std::int32_t upper = n + 1;
  while (upper - lower > 1) {
    const std::int32_t mid = (upper + lower) / 2;
    // A table whose first and last abscissae are equal counts as descending.
    const bool ascending = xx[n] > xx[1];
    const bool above = x > xx[mid];
    if (ascending == above) {
      lower = mid;
    } else {
      upper = mid;
    }
  }
  j = lower;
}

POLINT_FAILURE POLINT(const double *xa, const double *ya, const std::int32_t &n, const double &x,
                      double &y, double &dy) {
  // Work arrays for 1 to 10 points (entries 1..10); other counts are refused.
  if (n < 1 || n > 10) RUN_FAILURE(ERR_OUTSIDE_LIMITS, HERE());
  std::array<double, 11> c{}, d{};

  // Start from the nearest point; ties keep the earlier one.
  std::int32_t ns = 1;
  double dif = std::fabs(x - xa[1]);
  for (std::int32_t i = 1; i <= n; ++i) {
    const double dift = std::fabs(x - xa[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
    c[i] = ya[i];
    d[i] = ya[i];
  }
  y = ya[ns];
  ns = ns - 1;

  for (std::int32_t q = 1; q <= n - 1; ++q) {
    for (std::int32_t i = 1; i <= n - q; ++i) {
      const double ho = xa[i] - x;
      const double hp = xa[i + q] - x;
      const double w = c[i + 1] - d[i];
      double den = ho - hp;
      // Two equal abscissae: no polynomial passes through both points.
      if (den == 0.0) return POLINT_FAILURE{true, x, xa[i], xa[i + q]};
      den = w / den;
      d[i] = hp * den;
      c[i] = ho * den;
    }
    // Follow the path through the tableau that stays closest to x.
    if (2 * ns < n - q) {
      dy = c[ns + 1];
    } else {
      dy = d[ns];
      ns = ns - 1;
    }
    y = y + dy;
  }
  return POLINT_FAILURE{};
}

std::int32_t WINDOW(const std::int32_t &j, const std::int32_t &n, const std::int32_t &m) {
  return std::min(std::max(j - (m - 1) / 2, 1), n + 1 - m);
}
