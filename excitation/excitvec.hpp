// The excitation sums four at a time (excitvec.cpp); call only when
// VEXPCPU() holds.  COMP_LEVEL holds the intensities.
#pragma once

#include "excitation/excitpat.hpp"

#include <cstdint>
#include <span>

// The level per ERB of every component, four components at a time.
void ERBLVVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT);

// The grid, four points at a time; the four rows go to the sink in grid
// order as soon as their group is done.
void GRIDVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
             std::span<const double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
             const ROW_SINK &SINK);
