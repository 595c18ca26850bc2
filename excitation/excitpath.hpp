// The two ways the excitation sums can be computed, for the tests and the
// benchmark that run both.  Both give the same bits: the four-lane way adds
// the same terms, formed by the same operations, in the same order, to each
// sum; it only works on four sums at once.
#pragma once

#include "excitation/excitpat.hpp"

#include <cstdint>
#include <span>

enum class EXCIT_PATH : std::int32_t {
  SCALAR, // one sum at a time
  VECTOR, // four sums at a time, in AVX2 and FMA code
};

// The way EXCITPAT takes: VECTOR when the build allows it (the CMake option
// SONABRIK_VECTOR, on by default) and VEXPOK() holds, else SCALAR.
EXCIT_PATH EXCITWAY();

// The number of threads EXCITPAT spreads the sums of a list of COMP_COUNT
// components over: one for small lists, whose sums take less time than
// threads need to start; at most THREADCNT().
std::int32_t EXCITTHR(const std::int32_t &COMP_COUNT);

// EXCITPAT on the given way and number of threads.  VECTOR runs the
// four-lane code whenever the CPU has AVX2 and FMA (VEXPCPU()), without
// asking for the self-check, and the scalar code on a CPU without them.
// The sums are split over the threads in runs of whole sums, each formed
// as on one thread, and the rows go to the sink in grid order once every
// sum is done: the rows are the same bits on any number of threads.
void EXCITRUN(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
              std::span<double> COMP_ERB_LEVEL, const std::int32_t &COMP_COUNT,
              const ROW_SINK &SINK, const EXCIT_PATH &PATH, const std::int32_t &THREADS = 1);
