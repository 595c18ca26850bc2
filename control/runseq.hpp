// The program's main line: options, output and sound-field dialogue,
// stimulus, range check, corrections, excitation, closing.
#pragma once

#include "corrections/addcorr.hpp"
#include "corrections/eardrum.hpp"
#include "excitation/levelchk.hpp"

// Runs the whole program once; every way it ends is a stop (STOP_RUN).
[[noreturn]] void MAIN(int argc, char **argv);

// The program's words for the failures the model returns (control/stops.cpp):
// each writes its records on CONSOLE_OUT and stops the run normally.
// A correction table that cannot be interpolated at a component.
[[noreturn]] void POLSTOP(const CORR_FAILURE &bad);
// A corrected level outside -1000 to 1000 dB (or not a number): the
// component's frequency and level.
[[noreturn]] void LEVSTOP(const LEVEL_FAILURE &bad);
// A headphone correction file that gives no table: why, and the file's
// name.
[[noreturn]] void THRSTOP(THR_FAILURE bad, const TEXT<40> &name);
