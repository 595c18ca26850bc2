// Runs the built program as a separate process with an answer text on its
// standard input, in a working directory of the test's choosing.
#pragma once

#include "tests/support/capture.hpp"

#include <memory>
#include <string>
#include <thread>
#include <vector>

struct program_result {
  int status = -1; // exit status, or -1 if the process did not exit normally
  int signal = 0;  // the signal that ended the process, if one did
  std::string out; // standard output
  std::string err; // standard error
};

program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd);

// Starts the program with its standard input on a pipe and `answers`
// written to it, waits until its standard error holds `wait_for`, writes
// `then` to the pipe, waits until the program has used `cpu_ms` more
// milliseconds of processor time (0: waits 50 ms of wall time instead),
// sends the keyboard interrupt and collects the result.  The pipe stays
// open until the program has ended.
program_result interrupt_program(const std::vector<std::string> &args, const std::string &answers,
                                 const std::string &cwd, const std::string &wait_for,
                                 const std::string &then = "", int cpu_ms = 0);

// A start of the program set up as a shell or a test harness might leave
// it: standard descriptors closed, the environment extended, limits on the
// size of files and of the address space, standard input from a file of the
// test's or the answers on a pipe (in bursts on a non-blocking pipe, or
// written while the program runs), a bound on the time it may take.
struct run_setup {
  std::vector<int> closed;      // of 0, 1, 2: closed when the program starts
  std::vector<std::string> env; // NAME=value, added to the environment
  long long file_limit = -1;    // RLIMIT_FSIZE in bytes; -1 leaves it
  long long address_limit = -1; // RLIMIT_AS in bytes; -1 leaves it
  std::size_t burst = 0;        // > 0: the answers go to a non-blocking pipe,
  int burst_gap_ms = 0;         //   this many bytes at a time, with pauses
  bool piped = false;           // the answers go to a pipe, written by a
                                //   thread of the test while the program runs
  std::string input_file;       // not empty: standard input is this file (a
                                //   device too), and the answers are unused
  int kill_after_s = 0;         // > 0: finish_program kills the program
                                //   (SIGKILL) when it has run this long
  std::string capture_dir;      // where standard input, output and error are
                                //   captured; empty: the working directory
};

// A program started and not yet waited for.  Without a pipe the answers
// are in a file on its standard input; with bursts start_program returns
// once the last burst is written and the pipe closed; a piped run's writer
// is joined by finish_program.
struct running_program {
  int pid = -1;
  std::string in_path, out_path, err_path;
  int kill_after_s = 0;
  std::shared_ptr<std::thread> writer; // a piped run's writer
};

running_program start_program(const std::vector<std::string> &args, const std::string &answers,
                              const std::string &cwd, const run_setup &setup);
// Waits for the program and collects its status and its two output streams.
program_result finish_program(const running_program &running);
// Both in one, bursts included.
program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd, const run_setup &setup);

// The environment entries that load the fault seam (tests/support/faultshim.cpp)
// into the program with the given plan (empty: no fault) and, if a file is
// named, have it write the counts of read and write calls there at exit.
std::vector<std::string> fault_plan_env(const std::string &plan,
                                        const std::string &count_file = "");

// The two header lines of every table file.
inline const std::string TABLE_HEADER = "   Frequency     ERB     Excitation\r\n"
                                        "      (Hz)      Number   level (dB)\r\n";

// An answer text from lines, each ended with CR LF (or LF alone).
std::string answer_text(const std::vector<std::string> &lines, bool lf_only = false);
