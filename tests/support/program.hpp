// Runs a built program as a separate process with an answer text on its
// standard input, in a working directory of the test's choosing: every
// whole-program test starts its programs through start_program and the
// helpers built on it.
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

// A start of the program set up as a shell or a test harness might leave
// it: standard descriptors closed, the environment extended, signals left
// ignored, limits on the size of files and of the address space, the
// unprivileged user, standard input from a file of the test's or the
// answers on a pipe (in bursts on a non-blocking pipe, written while the
// program runs, or held by the test), a bound on the time it may take.
// Started as a shell starts a program: every signal at its default but the
// ignored ones, none blocked.  Without limits, ignored signals or a change
// of user the program is spawned without copying the test's address space
// (large under the sanitizers), so that many starts in a row stay cheap.
struct run_setup {
  std::string program;          // the program to start; empty: the one the
                                //   test is built for (SONABRIK_BIN)
  std::vector<int> closed;      // of 0, 1, 2: closed when the program starts
  std::vector<std::string> env; // NAME=value, added to the environment
  std::vector<int> ignored;     // signals the program starts with ignored
                                //   (as under nohup, or in a background job)
  bool unprivileged = false;    // run as the unprivileged user (when the
                                //   test runs as root; else as the test's)
  long long file_limit = -1;    // RLIMIT_FSIZE in bytes; -1 leaves it
  long long address_limit = -1; // RLIMIT_AS in bytes; -1 leaves it
  std::size_t burst = 0;        // > 0: the answers go to a non-blocking pipe,
  int burst_gap_ms = 0;         //   this many bytes at a time, with pauses
  bool piped = false;           // the answers go to a pipe, written by a
                                //   thread of the test while the program runs
  bool held = false;            // the answers go to a pipe whose write end
                                //   the test keeps (running_program::input)
                                //   and writes more to while the program runs
  std::string input_file;       // not empty: standard input is this file (a
                                //   device or a folder too), and the answers
                                //   are unused
  int kill_after_s = 0;         // > 0: finish_program kills the program
                                //   (SIGKILL) when it has run this long
  std::string capture_dir;      // where standard input, output and error are
                                //   captured; empty: the working directory
};

// A program started and not yet waited for.  Without a pipe the answers
// are in a file on its standard input; with bursts start_program returns
// once the last burst is written and the pipe closed; a piped run's writer
// is joined by finish_program; a held pipe has had the answers written and
// stays open until the test closes it (close_input) or the program has
// ended (finish_program).
struct running_program {
  int pid = -1;
  std::string in_path, out_path, err_path;
  int kill_after_s = 0;
  std::shared_ptr<std::thread> writer; // a piped run's writer
  int input = -1;                      // the write end of a held pipe
};

running_program start_program(const std::vector<std::string> &args, const std::string &answers,
                              const std::string &cwd, const run_setup &setup);
// Writes all of `text` to a held pipe.  False when the program no longer
// reads it (it has ended, or closed its standard input): a refused write,
// never a SIGPIPE to the test.
bool write_input(const running_program &running, const std::string &text);
// Closes a held pipe: the program reads the end of its input.
void close_input(running_program &running);
// Waits for the program and collects its status and its two output streams.
program_result finish_program(const running_program &running);
// Both in one, bursts included.
program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd, const run_setup &setup);

// The program with the answers in a file on its standard input (a plain
// run_setup).
program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd);

// Starts the program with its standard input on a held pipe and `answers`
// written to it, waits until its standard error holds `wait_for`, writes
// `then` to the pipe, waits until the program has used `cpu_ms` more
// milliseconds of processor time (0: waits 50 ms of wall time instead),
// sends the keyboard interrupt and collects the result.  The pipe stays
// open until the program has ended.
program_result interrupt_program(const std::vector<std::string> &args, const std::string &answers,
                                 const std::string &cwd, const std::string &wait_for,
                                 const std::string &then = "", int cpu_ms = 0);

// In a child of a process run by root: from here on, the unprivileged user
// (nobody).  False if the change was refused.
bool become_unprivileged();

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
