// The exponential four at a time, with exactly the bits of std::exp on this
// system's C library, and the guard that decides whether it may be used.
#pragma once

#include <cstdint>
#include <span>

// True when the CPU reports AVX2 and FMA and the system runs them, so that
// the four-lane code can execute at all.
bool VEXPCPU();

// The number of arguments of the fixed check set on which the four-lane
// exponential differs from std::exp, bit for bit (0 when they agree).
// Needs VEXPCPU().
std::int32_t VEXPCHK();

// True when the four-lane path may run: VEXPCPU() and VEXPCHK() == 0.
// Found once, at the first call, and kept in a function-local static (safe
// to call from several threads at once); nothing else is kept.
bool VEXPOK();

// y[k] = e^x[k] for every k, four arguments at a time, the last group
// padded; x and y have the same size.  Needs VEXPCPU().
void VEXPN(std::span<const double> x, std::span<double> y);
