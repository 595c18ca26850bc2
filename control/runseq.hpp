// The program's main line: options, output and sound-field dialogue,
// stimulus, range check, corrections, excitation, closing.
#pragma once

// Runs the whole program once; every way it ends is a stop (STOP_RUN).
[[noreturn]] void MAIN(int argc, char **argv);
