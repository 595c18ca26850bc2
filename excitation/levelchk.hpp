// The check of the corrected component levels before the excitation
// computation: every level must lie where the computation stays finite.
#pragma once

#include <cstdint>
#include <span>

// The levels the excitation computation takes, in dB after the
// transmission corrections, bounds included.
inline constexpr double LOWEST_LEVEL = -1000.0;
inline constexpr double HIGHEST_LEVEL = 1000.0;

// The level the check refused: the entry (1..COMP_COUNT), its frequency and
// its level; entry 0 when every level passed.
struct LEVEL_FAILURE {
  std::int32_t entry = 0;
  double freq = 0.0;
  double level = 0.0;
  explicit operator bool() const { return entry != 0; }
};

// Looks at the levels of entries 1..COMP_COUNT in list order and returns
// the first one that is not finite or lies outside
// LOWEST_LEVEL..HIGHEST_LEVEL; an empty failure when every level passes.
// Writes nothing: the interactive program names the component on the
// console and stops, the library throws.
[[nodiscard]] LEVEL_FAILURE LEVELCHK(std::span<const double> COMP_FREQ,
                                     std::span<const double> COMP_LEVEL,
                                     const std::int32_t &COMP_COUNT);
