// The long calls' wait: the work on a thread of its own, this thread
// looking at the interpreter's signals meanwhile.
#include "interrupt.hpp"

#include <pybind11/pybind11.h>

#include <future>

namespace py = pybind11;

namespace sonabrik_py {

void run_interruptible(const std::function<void(const stop_flag &)> &work) {
  stop_flag flag;
  {
    py::gil_scoped_release unlocked;
    std::future<void> done = std::async(std::launch::async, [&] { work(flag); });
    while (done.wait_for(signal_look) != std::future_status::ready) {
      py::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) {
        flag.set_.store(true, std::memory_order_relaxed);
        break;
      }
    }
    if (!flag.is_set()) {
      done.get();
      return;
    }
    // The interpreter's error, kept in this thread's state, is the one
    // raised, whatever the rest of the work did.
    try {
      done.get();
    } catch (...) {
    }
  }
  throw py::error_already_set();
}

} // namespace sonabrik_py
