// Runs the built program as a separate process with an answer text on its
// standard input, in a working directory of the test's choosing.
#pragma once

#include "tests/support/capture.hpp"

#include <string>
#include <vector>

struct PROGRAM_RESULT {
  int status = -1; // exit status, or -1 if the process did not exit normally
  std::string out; // standard output
  std::string err; // standard error
};

PROGRAM_RESULT RUN_PROGRAM(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd);

// Starts the program with its standard input on a pipe and `answers`
// written to it, waits until its standard error holds `wait_for`, writes
// `then` to the pipe, waits until the program has used `cpu_ms` more
// milliseconds of processor time (0: waits 50 ms of wall time instead),
// sends the keyboard interrupt and collects the result.  The pipe stays
// open until the program has ended.
PROGRAM_RESULT INTERRUPT_PROGRAM(const std::vector<std::string> &args, const std::string &answers,
                                 const std::string &cwd, const std::string &wait_for,
                                 const std::string &then = "", int cpu_ms = 0);

// The two header lines of every table file.
inline const std::string TABLE_HEADER = "   Frequency     ERB     Excitation\r\n"
                                        "      (Hz)      Number   level (dB)\r\n";

// An answer text from lines, each ended with CR LF (or LF alone).
std::string ANSWERS(const std::vector<std::string> &lines, bool lf_only = false);
