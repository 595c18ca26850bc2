// The ERB-number scale: the bandwidth of the auditory filter and the two
// conversions between frequency and ERB number.
#include "excitation/erbscale.hpp"

#include <cmath>

namespace {

// Held in single precision: their single-precision values, widened exactly,
// are what enter the arithmetic.
constexpr double HZ_PER_KHZ = static_cast<double>(1000.0f);
constexpr double ERB_SLOPE = static_cast<double>(4.368f);    // per kHz
constexpr double ERB_AT_ZERO = static_cast<double>(24.673f); // Hz
constexpr double POWER_BASE = static_cast<double>(10.0f);
constexpr double MINUS_ONE = static_cast<double>(-1.0f);

// ERB numbers per decade of (f / 1000 * 4.368 + 1), used as stored.
constexpr double ERB_SCALE = 21.365542339963948;

} // namespace

double FQTOERB(const double &f) {
  return std::log10(f / HZ_PER_KHZ * ERB_SLOPE + 1.0) * ERB_SCALE;
}

double ERBTOFQ(const double &e) {
  return (std::pow(POWER_BASE, e / ERB_SCALE) + MINUS_ONE) * HZ_PER_KHZ / ERB_SLOPE;
}

double ERBWIDTH(const double &f) {
  return (f / HZ_PER_KHZ * ERB_SLOPE + 1.0) * ERB_AT_ZERO;
}
