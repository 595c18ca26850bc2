// Many patterns at once: excitation_pattern() of every stimulus, shared out
// over a few threads.  Each thread takes the next stimulus not yet taken,
// so small and large stimuli mix without planning; the patterns land in
// their stimuli's places.
#include "sonabrik/sonabrik.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace sonabrik {

batch_error::batch_error(std::size_t index, const std::string &message)
    : error("stimulus " + std::to_string(index + 1) + ": " + message), index_(index),
      message_(message) {}

namespace {

// Pattern i of stimulus(i) for every i below n; stimulus(i) is called on
// the thread that computes pattern i.
template <class Stimulus>
std::vector<pattern> patterns_of(std::size_t n, const Stimulus &stimulus, field f,
                                 const std::optional<eardrum_table> &eardrum, unsigned jobs) {
  std::vector<pattern> patterns(n);
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());

  std::atomic<std::size_t> next{0};
  // The lowest stimulus that failed; every one below it is still computed,
  // so that the failure reported is the first whatever the threads did.
  std::atomic<std::size_t> failed_at{n};
  std::mutex lock;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= failed_at.load(std::memory_order_relaxed)) return;
      try {
        patterns[i] = excitation_pattern(stimulus(i), f, eardrum);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        if (i < failed_at.load(std::memory_order_relaxed)) {
          failed_at.store(i, std::memory_order_relaxed);
          failure = std::current_exception();
        }
      }
    }
  };

  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(jobs, std::max<std::size_t>(n, 1)) - 1;
  for (std::size_t t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error &) {
      break; // fewer threads: the same patterns, later
    }
  }
  work();
  for (std::thread &t : helpers) t.join();

  if (failure) {
    const std::size_t i = failed_at.load();
    try {
      std::rethrow_exception(failure);
    } catch (const error &e) {
      throw batch_error(i, e.what());
    }
  }
  return patterns;
}

} // namespace

std::vector<pattern> excitation_patterns(std::span<const component_list> stimuli, field f,
                                         const std::optional<eardrum_table> &eardrum,
                                         unsigned jobs) {
  const auto stimulus = [&](std::size_t i) -> const component_list & { return stimuli[i]; };
  return patterns_of(stimuli.size(), stimulus, f, eardrum, jobs);
}

std::vector<pattern> excitation_patterns(std::size_t count,
                                         const std::function<component_list(std::size_t)> &make,
                                         field f, const std::optional<eardrum_table> &eardrum,
                                         unsigned jobs) {
  return patterns_of(count, make, f, eardrum, jobs);
}

} // namespace sonabrik
