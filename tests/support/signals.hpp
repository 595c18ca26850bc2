// Signals and comparisons the sound tests share: a sinusoid's samples, a
// pattern's peak, the largest difference between two patterns near the
// peak of one, and the sum of levels in dB.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// A sinusoid of `amplitude` (peak) at `hz`, `n` samples at `rate`, from
// phase 0.
inline std::vector<double> sine(double hz, double amplitude, double rate, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
  return x;
}

// The highest level of a pattern (any range of points with a level_db).
template <class PATTERN>
double peak(const PATTERN &p) {
  double top = -INFINITY;
  for (const auto &q : p) top = std::max(top, q.level_db);
  return top;
}

// The largest difference in dB between p and reference over the points
// where the reference lies within `range` dB of its peak.
template <class PATTERN>
double largest_difference(const PATTERN &p, const PATTERN &reference, double range) {
  const double top = peak(reference);
  double worst = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (reference[i].level_db >= top - range)
      worst = std::max(worst, std::fabs(p[i].level_db - reference[i].level_db));
  return worst;
}

// The level of the power sum of levels in dB.
inline double power_sum_db(const std::vector<double> &levels) {
  double sum = 0.0;
  for (const double l : levels) sum += std::pow(10.0, l / 10.0);
  return 10.0 * std::log10(sum);
}
