// The level check before the excitation computation.
//
// Why -1000 to 1000 dB.  The computation turns a level L into the intensity
// 10^(L/10), sums up to 2048 weighted intensities (each weight at most 1),
// takes the level per ERB X of each component from such a sum, and sets the
// lower-skirt slope p - (X - 51) k.  Within the bounds:
// - the intensities lie between 1e-100 and 1e100 and every sum below
//   2048e100, far from the overflow at about 1.8e308 (3083 dB) and from the
//   underflow to 0 below about -3233 dB, which would make a level per ERB of
//   minus infinity and a weight of infinity times 0;
// - X lies between -1000 and 1033.1 dB, so the lower-skirt slope is at
//   most p (1 + 1051 * 0.35 / 30.2), below 482 on the grid (p is at most
//   36.6 there), and e^(-t) with t = g p, g below 1, stays above 1e-210;
//   it would leave the double range above t = 745, which X reaches near
//   -1600 dB;
// - every excitation level lies between -100 and 1033.1 dB, which the
//   table's and the plot's fields show in full.
// A product of a tiny weight and a tiny intensity may still fall below the
// smallest normal double, far below the floor of -100 dB that every sum
// meets; it changes no printed value.
#include "excitation/levelchk.hpp"

LEVEL_FAILURE LEVELCHK(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
                       const std::int32_t &COMP_COUNT) {
  for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
    // Written so that a level that is not a number fails too.
    if (!(COMP_LEVEL[i] >= LOWEST_LEVEL && COMP_LEVEL[i] <= HIGHEST_LEVEL))
      return LEVEL_FAILURE{i, COMP_FREQ[i], COMP_LEVEL[i]};
  }
  return LEVEL_FAILURE{};
}
