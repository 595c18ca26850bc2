// The module's long calls with Ctrl-C honoured.  The library's work runs on
// a thread of its own while the calling thread, the interpreter's lock
// released, wakes every few hundredths of a second to let the interpreter
// run its signal handlers; when a handler raises (Ctrl-C's
// KeyboardInterrupt, or any handler's error), the work is told to stop at
// its next check and the handler's error is raised in Python.  Every long
// call (a sound's analysis, its frames over time, a batch of patterns)
// goes through run_interruptible.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace sonabrik_py {

// How often the waiting thread lets the interpreter look at its signals.
inline constexpr std::chrono::milliseconds signal_look{40};

// What check() throws into the work once it is to stop.
struct interrupted {};

// Set once the interpreter has an error to raise; the work looks at it
// between its steps (between blocks of samples, before each frame, before
// each stimulus of a batch).  May be read on any thread.
class stop_flag {
public:
  bool is_set() const { return set_.load(std::memory_order_relaxed); }
  // Throws interrupted once the flag is set.
  void check() const {
    if (is_set()) throw interrupted{};
  }
  // check() as the library's options take it (sound_options::check,
  // over_time_options::check); the flag outlives the call that uses it.
  std::function<void()> check_function() const {
    return [this] { check(); };
  }

private:
  friend void run_interruptible(const std::function<void(const stop_flag &)> &work);
  std::atomic<bool> set_{false};
};

// Runs work(flag) on a thread of its own and waits for it, the lock
// released, looking at the interpreter's signals every signal_look.  Called
// with the lock held, and returns with it held.  Throws
// pybind11::error_already_set when a signal handler raised meanwhile
// (whatever the work then did), what the work threw otherwise.
void run_interruptible(const std::function<void(const stop_flag &)> &work);

} // namespace sonabrik_py
