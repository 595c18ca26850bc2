// The check of the corrected component levels before the excitation
// computation: every level must lie where the computation stays finite.
#pragma once

#include <cstdint>
#include <span>

// The levels the excitation computation takes, in dB after the
// transmission corrections, bounds included.
inline constexpr double LOWEST_LEVEL = -1000.0;
inline constexpr double HIGHEST_LEVEL = 1000.0;

// The first of entries 1..COMP_COUNT, in list order, whose level is not
// finite or lies outside LOWEST_LEVEL..HIGHEST_LEVEL; 0 when every level
// passes.  Writes nothing.
std::int32_t LEVELBAD(std::span<const double> COMP_LEVEL, const std::int32_t &COMP_COUNT);

// Looks at the levels of entries 1..COMP_COUNT in list order; the first one
// that is not finite or lies outside LOWEST_LEVEL..HIGHEST_LEVEL is named
// in one message line on CONSOLE_OUT (its frequency and level) and the run
// stops normally.  Returns without any effect when every level passes.
void LEVELCHK(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
              const std::int32_t &COMP_COUNT);
