// The one batch engine: items taken from a source in order, worked on the
// process's pool and given in order, a bounded number at a time.  Every
// thread of a batch runs the same loop and takes whatever is to be done:
// giving the next finished items in order, taking the next items from the
// source (each of these by one thread at a time), or working an item taken
// and not yet claimed.  So the source and the sink need no threads of their
// own, and any one thread can carry the whole batch (as it does on one job,
// or when the system refuses new threads).
#include "sonabrik/sonabrik.hpp"

#include "excitation/workpool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace sonabrik {

batch_error::batch_error(std::size_t index, const std::string &message)
    : error("stimulus " + std::to_string(index + 1) + ": " + message), index_(index),
      message_(message) {}

namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
constexpr unsigned MOST_JOBS = 256;
// Items taken, or given, by one thread in one turn at the source or the
// sink.  A thread waiting beside the work is woken to give once the items
// done reach half the window ahead of the next one to give.
constexpr std::size_t RUN = 16;

// How long a thread looks for something to do before it sleeps, in looks
// (PAUSE): half the pool's (docs/performance.md).
constexpr int SPIN_LOOKS = 1000;

unsigned jobs_of(unsigned asked) {
  const unsigned jobs = asked != 0 ? asked : std::thread::hardware_concurrency();
  return std::clamp(jobs, 1u, MOST_JOBS);
}

class engine {
public:
  engine(const std::function<bool(std::size_t)> &take, const std::function<void(std::size_t)> &work,
         const std::function<void(std::size_t)> &give, const batch_plan &plan)
      : take_(take), work_(work), give_(give), plan_(plan), jobs_(jobs_of(plan.jobs)),
        window_(batch_window(plan)), run_(std::max<std::size_t>(1, window_ / 2)), done_(window_, 0),
        weights_(window_, 0) {}

  unsigned jobs() const { return jobs_; }

  // The loop of one of the batch's threads; returns once nothing is left
  // for it.  Throws nothing: failures are kept for the caller.
  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      const std::size_t limit = std::min(taken_, failed_at_); // the items to be given
      const bool can_take = !taking_ && !ended_ && taken_ < failed_at_ && room();
      const std::size_t unclaimed = claimed_ < limit ? limit - claimed_ : 0;
      const bool can_work = unclaimed > 0 && working_ < jobs_;
      // The source first while few items wait for a thread, so that the
      // threads do not run dry; then the work, on at most `jobs` threads;
      // the sink when no work is to be had (the thread beside the jobs, or
      // every thread at the end of the batch).
      if (can_take && unclaimed < jobs_) {
        take_run(hold);
      } else if (can_work) {
        work_run(hold, unclaimed);
      } else if (!giving_ && given_ < limit && done_[given_ % window_] != 0) {
        give_run(hold);
      } else if (can_take) {
        take_run(hold);
      } else if (!taking_ && (ended_ || failed_at_ != NONE) && unclaimed == 0) {
        // Nothing is left to take or to claim: the threads still working
        // give what they finish (and what is left to give), so this one
        // leaves.
        break;
      } else {
        // Work often comes at once (the next items taken): a short look
        // before sleeping spares the wake-ups.  A thread beside the jobs,
        // all of them working, has nothing to look for until half the
        // window is done, and sleeps at once.
        if (working_ < jobs_) {
          const std::uint32_t seen = events_.load(std::memory_order_relaxed);
          hold.unlock();
          for (int k = 0; k < SPIN_LOOKS && events_.load(std::memory_order_relaxed) == seen; ++k)
            PAUSE();
          hold.lock();
          if (events_.load(std::memory_order_relaxed) != seen) continue;
        }
        ++waiting_;
        changed_.wait(hold);
        --waiting_;
      }
    }
    if (waiting_ > 0) changed_.notify_all();
  }

  void finish() {
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  // Room for one more item: the window has a free slot, and the weights held
  // are below their bound (or nothing is held).
  bool room() const {
    if (taken_ - given_ >= window_) return false;
    return plan_.most_weight == 0 || taken_ == given_ || held_weight_ < plan_.most_weight;
  }

  void failed(std::size_t i, std::exception_ptr e) {
    if (i < failed_at_) {
      failed_at_ = i;
      failure_ = std::move(e);
    }
  }

  void take_run(std::unique_lock<std::mutex> &hold) {
    taking_ = true;
    const std::size_t from = taken_;
    const std::size_t slots = window_ - (taken_ - given_);
    // A source that costs nothing (no threads beside the jobs) is taken
    // whole, as far as the window allows.
    const std::size_t most = plan_.io_threads ? std::min(slots, RUN) : slots;
    const std::size_t weight_held = held_weight_;
    hold.unlock();
    std::size_t k = from;
    std::size_t weight_taken = 0;
    bool end = false;
    std::exception_ptr failure;
    try {
      while (k < from + most) {
        if (!take_(k)) {
          end = true;
          break;
        }
        if (plan_.most_weight != 0) {
          const std::size_t w = plan_.weight(k);
          weights_[k % window_] = w;
          weight_taken += w;
        }
        ++k;
        if (plan_.most_weight != 0 && weight_held + weight_taken >= plan_.most_weight) break;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    taken_ = k;
    held_weight_ += weight_taken;
    events_.fetch_add(1, std::memory_order_relaxed);
    if (end) ended_ = true;
    if (failure) failed(k, std::move(failure));
    taking_ = false;
    // Waiting threads are woken to work the items only when a thread may
    // start work (at most `jobs` work at once), or when a failure may have
    // ended the batch.
    if (waiting_ > 0 && (working_ < jobs_ || failed_at_ != NONE)) changed_.notify_all();
  }

  // Works the next items: a run of them while many wait (fewer turns at the
  // lock), one at a time towards the end, so that the threads end together.
  void work_run(std::unique_lock<std::mutex> &hold, std::size_t unclaimed) {
    const std::size_t from = claimed_;
    const std::size_t n = std::clamp<std::size_t>(unclaimed / (4 * std::size_t{jobs_}), 1, RUN);
    claimed_ += n;
    ++working_;
    hold.unlock();
    std::size_t k = from;
    std::exception_ptr failure;
    try {
      for (; k < from + n; ++k) work_(k);
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    --working_;
    // The items after a failed one are not worked; they are never given.
    const std::size_t last = failure ? k : from + n - 1;
    for (std::size_t j = from; j <= last; ++j) done_[j % window_] = 1;
    events_.fetch_add(1, std::memory_order_relaxed);
    if (failure) failed(k, std::move(failure));
    // A thread waiting beside the work gives the done items from the next
    // one on: once half a window of them is done, or when no work is left
    // to claim (the end of the batch, or a full window).  This one goes on
    // with the work if there is more; a wake-up skipped costs only time,
    // since a thread without work gives.
    if (waiting_ > 0 && !giving_ && done_[given_ % window_] != 0 &&
        (failure_ || last + 1 >= given_ + run_ || claimed_ >= std::min(taken_, failed_at_)))
      changed_.notify_one();
  }

  // Gives the done items from the next one on, RUN at a time (so that the
  // window's room shows to the takers between), for as long as there are
  // any: the sink keeps one thread while it has work.
  void give_run(std::unique_lock<std::mutex> &hold) {
    giving_ = true;
    for (;;) {
      const std::size_t limit = std::min(taken_, failed_at_);
      const std::size_t from = given_;
      std::size_t to = from;
      while (to < limit && to < from + RUN && done_[to % window_] != 0) ++to;
      if (to == from) break;
      hold.unlock();
      std::size_t k = from;
      std::exception_ptr failure;
      try {
        for (; k < to; ++k) give_(k);
      } catch (...) {
        failure = std::current_exception();
      }
      hold.lock();
      for (std::size_t j = from; j < k; ++j) {
        done_[j % window_] = 0;
        held_weight_ -= weights_[j % window_];
        weights_[j % window_] = 0;
      }
      given_ = k;
      events_.fetch_add(1, std::memory_order_relaxed);
      if (failure) {
        failed(k, std::move(failure));
        break;
      }
    }
    giving_ = false;
  }

  const std::function<bool(std::size_t)> &take_;
  const std::function<void(std::size_t)> &work_;
  const std::function<void(std::size_t)> &give_;
  const batch_plan &plan_;
  const unsigned jobs_;
  const std::size_t window_;
  const std::size_t run_; // the items done ahead that wake a thread to give them

  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t taken_ = 0;   // items [0, taken_) taken
  std::size_t claimed_ = 0; // items [0, claimed_) worked or being worked
  std::size_t given_ = 0;   // items [0, given_) given
  unsigned working_ = 0;    // threads in work()
  std::size_t held_weight_ = 0;
  std::vector<unsigned char> done_;  // by slot: worked, not yet given
  std::vector<std::size_t> weights_; // by slot
  std::size_t failed_at_ = NONE;     // the lowest item at fault
  std::exception_ptr failure_;
  bool taking_ = false;
  bool giving_ = false;
  bool ended_ = false;
  int waiting_ = 0;                      // threads asleep
  std::atomic<std::uint32_t> events_{0}; // changes, seen by threads looking before sleep
};

// The model's refusal of stimulus i, as that stimulus's failure.
template <class F>
auto as_stimulus(std::size_t i, const F &f) -> decltype(f()) {
  try {
    return f();
  } catch (const error &e) {
    throw batch_error(i, e.what());
  }
}

} // namespace

std::size_t batch_window(const batch_plan &plan) {
  if (plan.most_items != 0) return plan.most_items;
  return std::max<std::size_t>(64, 16 * std::size_t{jobs_of(plan.jobs)});
}

void run_batch(const std::function<bool(std::size_t)> &take,
               const std::function<void(std::size_t)> &work,
               const std::function<void(std::size_t)> &give, const batch_plan &plan) {
  if (plan.most_weight != 0 && !plan.weight)
    throw error("a batch bounded by the items' weights needs their weight");
  engine e(take, work, give, plan);
  // At most `jobs` threads work at once; with threads for the source and
  // the sink, two more take and give meanwhile, side by side.  The
  // batch's threads and the sums of each long pattern share the pool.
  const auto threads = static_cast<std::int32_t>(e.jobs() + (plan.io_threads ? 2 : 0));
  if (threads > 1) POOLWIDEN(threads);
  POOLFOR(threads, threads, [&](std::int32_t) { e.serve(); });
  e.finish();
}

void leave_threads() noexcept {
  POOLLEAVE();
}

void stream_patterns(const std::function<std::optional<component_list>()> &next,
                     const std::function<void(std::size_t, const pattern &)> &give, field f,
                     const std::optional<eardrum_table> &eardrum, const batch_plan &plan) {
  const std::size_t window = batch_window(plan);
  std::vector<component_list> stimuli(window);
  std::vector<pattern> patterns(window);
  run_batch(
      [&](std::size_t i) {
        std::optional<component_list> s = next();
        if (!s) return false;
        stimuli[i % window] = std::move(*s);
        return true;
      },
      [&](std::size_t i) {
        component_list &s = stimuli[i % window];
        patterns[i % window] = as_stimulus(i, [&] { return excitation_pattern(s, f, eardrum); });
        s = component_list{};
      },
      [&](std::size_t i) { give(i, patterns[i % window]); }, plan);
}

std::vector<pattern> excitation_patterns(std::size_t count,
                                         const std::function<component_list(std::size_t)> &make,
                                         field f, const std::optional<eardrum_table> &eardrum,
                                         unsigned jobs) {
  std::vector<pattern> patterns(count);
  if (count == 0) return patterns;
  // Every pattern lands in its own place, so the window is the whole batch:
  // a long stimulus never holds the others back.
  batch_plan plan;
  plan.jobs = static_cast<unsigned>(std::min<std::size_t>(jobs_of(jobs), count));
  plan.most_items = count;
  plan.io_threads = false;
  run_batch([&](std::size_t i) { return i < count; },
            [&](std::size_t i) {
              patterns[i] = as_stimulus(i, [&] { return excitation_pattern(make(i), f, eardrum); });
            },
            [](std::size_t) {}, plan);
  return patterns;
}

std::vector<pattern> excitation_patterns(std::span<const component_list> stimuli, field f,
                                         const std::optional<eardrum_table> &eardrum,
                                         unsigned jobs) {
  const auto stimulus = [&](std::size_t i) -> const component_list & { return stimuli[i]; };
  std::vector<pattern> patterns(stimuli.size());
  if (stimuli.empty()) return patterns;
  batch_plan plan;
  plan.jobs = static_cast<unsigned>(std::min<std::size_t>(jobs_of(jobs), stimuli.size()));
  plan.most_items = stimuli.size();
  plan.io_threads = false;
  run_batch([&](std::size_t i) { return i < stimuli.size(); },
            [&](std::size_t i) {
              patterns[i] =
                  as_stimulus(i, [&] { return excitation_pattern(stimulus(i), f, eardrum); });
            },
            [](std::size_t) {}, plan);
  return patterns;
}

} // namespace sonabrik
