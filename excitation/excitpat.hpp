// The excitation pattern on the 372-point ERB-number grid.
#pragma once

#include <cstdint>
#include <span>

// Where each finished grid point goes: ROW is called once per point, in
// ascending order of ERB number, with the point's centre frequency in Hz,
// its ERB number and its excitation level in dB.
struct ROW_SINK {
  void (*ROW)(void *context, const double &fc, const double &e, const double &el);
  void *context;
};

// The component arrays are indexed from 1 (entry 0 is not used), ascending
// in frequency, with COMP_COUNT entries in use.  Turns COMP_LEVEL (dB,
// corrections added) into intensities in place, fills COMP_ERB_LEVEL with
// each component's level per ERB, and hands every grid point to the sink in
// grid order once all are computed.  A long list's sums are spread over
// the process's threads (EXCITTHR, excitpath.hpp); the bits never depend on
// how many.
void EXCITPAT(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK);
