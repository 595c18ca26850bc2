// The excitation pattern on the 372-point ERB-number grid.
#pragma once

#include "stimulus/complist.hpp"

#include <cstdint>

// Turns COMP_LEVEL (dB, corrections added) into intensities in place, fills
// COMP_ERB_LEVEL with each component's level per ERB, and writes one table
// row (if TABLE_OPEN) and then one plot row (if PLOT_OPEN) per grid point.
void EXCITPAT(const COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, COMP_ARRAY &COMP_ERB_LEVEL,
              const std::int32_t &COMP_COUNT, const bool &TABLE_OPEN, const bool &PLOT_OPEN,
              const bool &PLOT_HZ);
