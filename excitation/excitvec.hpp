// The excitation sums four at a time (excitvec.cpp); call only when
// VEXPCPU() holds.  COMP_LEVEL holds the intensities.
#pragma once

#include "excitation/excitpat.hpp"

#include <cstdint>
#include <span>

// The level per ERB of components FIRST to LAST of the list, four
// components at a time.
void ERBLVVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const std::int32_t &FIRST, const std::int32_t &LAST);

// The excitation levels of grid points FIRST to LAST (counted from 1), four
// points at a time, into LEVEL[FIRST - 1] to LEVEL[LAST - 1].
void GRIDVEC(std::span<const double> COMP_FREQ, std::span<const double> COMP_LEVEL,
             std::span<const double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
             const std::int32_t &FIRST, const std::int32_t &LAST, double *LEVEL);
