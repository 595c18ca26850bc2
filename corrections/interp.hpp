// Bisection in a monotonic table and polynomial interpolation through a
// window of its points.  Tables are indexed from 1 (entry 0 unused).
#pragma once

#include <cstdint>

// j receives the number of abscissae strictly below x for an ascending
// table (0..n); the mirror rule for a descending one.
void LOCATE(const double *xx, const std::int32_t &n, const double &x, std::int32_t &j);

// The failure of an interpolation: two abscissae of the window that are
// the same distance from x (equal ones, or ones that round to the same
// difference from a far x), so that no polynomial passes through both
// points.  Writes nothing; each caller reports it in its own terms.
struct POLINT_FAILURE {
  bool failed = false;
  double x = 0.0;     // where the interpolation was asked for
  double first = 0.0; // the two abscissae not told apart from x
  double second = 0.0;
  explicit operator bool() const { return failed; }
};

// y receives the value at x of the polynomial through the n points
// xa(1..n), ya(1..n) (Neville's scheme), dy the last correction added.
// Two abscissae not told apart from x return the failure, with y and dy
// left as far as the scheme got.  n must be 1 to 10 (the size of the work
// arrays): any other n, a fault of the caller, ends the run with the
// run-time failure ERR_OUTSIDE_LIMITS, naming POLINT.
[[nodiscard]] POLINT_FAILURE POLINT(const double *xa, const double *ya, const std::int32_t &n,
                                    const double &x, double &y, double &dy);

// The first point k of the m consecutive points (out of n) used to
// interpolate at a value lying in interval j of the table: the window is
// centred on the interval as far as the table's ends allow.
std::int32_t WINDOW(const std::int32_t &j, const std::int32_t &n, const std::int32_t &m);
