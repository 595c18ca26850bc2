// The pool: threads made as work first needs them, kept until the code
// that holds them goes (the end of the process, or the unloading of a
// module that links this library), each waiting for a ticket that lets it
// join one piece of work.
#include "excitation/workpool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t MOST_THREADS = 256;

// How long a thread looks for work before it sleeps: long enough for the
// next ticket of a batch to come (docs/performance.md).
constexpr int SPIN_LOOKS = 2000;

// One call of POOLRUN; everything but task and context is under the pool's
// lock.
struct JOB {
  void (*task)(void *, std::int32_t) = nullptr;
  void *context = nullptr;
  std::int32_t count = 0;
  std::int32_t next = 0;      // the next k to start
  std::int32_t running = 0;   // calls started and not returned
  std::int32_t failed_at = 0; // the lowest k that threw, or count
  std::exception_ptr failure;
};

struct POOL {
  std::mutex lock;
  std::condition_variable wake; // for the pool's threads: a ticket is there
  std::condition_variable done; // for callers: a call has returned
  std::deque<JOB *> tickets;
  std::atomic<std::int32_t> posted{0}; // tickets.size(), read without the lock
  std::int32_t threads = 0;            // the pool's own threads, those being made included
  std::int32_t unmade = 0;             // of these, not made yet
  std::int32_t widest = 1;             // the most asked for by POOLWIDEN
  std::vector<std::thread> own;
  bool ending = false; // the threads leave; later work runs on its caller
  bool left = false;   // POOLLEAVE: the process ends with the threads waiting
};

// Never destroyed, so that a call during the end of the process finds it.
POOL &THE_POOL() {
  static POOL *const pool = new POOL;
  return *pool;
}

// At the end of the process, or when a module holding this code is
// unloaded (an interpreter's extension), the threads are let go and
// joined: none may still be running code that is about to be unmapped.
struct POOL_END {
  ~POOL_END() {
    POOL &pool = THE_POOL();
    std::vector<std::thread> threads;
    {
      std::unique_lock<std::mutex> hold(pool.lock);
      pool.ending = true;
      if (pool.left) return; // they end with the process
      // Threads still being made are waited for.
      pool.done.wait(hold, [&] { return pool.unmade == 0; });
      threads.swap(pool.own);
      pool.threads = 0;
    }
    pool.wake.notify_all();
    for (std::thread &t : threads) t.join();
  }
};
const POOL_END pool_end;

// Runs the job's calls until none is left to start.  Called and returns
// with the lock held.
void WORK(POOL &pool, JOB &job, std::unique_lock<std::mutex> &hold) {
  while (job.next < job.count && job.next < job.failed_at) {
    const std::int32_t k = job.next++;
    ++job.running;
    hold.unlock();
    std::exception_ptr failure;
    try {
      job.task(job.context, k);
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    --job.running;
    if (failure && k < job.failed_at) {
      job.failed_at = k;
      job.failure = failure;
    }
    if (job.running == 0) pool.done.notify_all();
  }
}

void SERVE() {
  POOL &pool = THE_POOL();
  std::unique_lock<std::mutex> hold(pool.lock);
  for (;;) {
    if (pool.tickets.empty() && !pool.ending) {
      // Work often follows work at once (the next step of the same
      // pattern): a short look before sleeping spares the wake-up.
      hold.unlock();
      for (int k = 0; k < SPIN_LOOKS && pool.posted.load(std::memory_order_relaxed) == 0; ++k)
        PAUSE();
      hold.lock();
    }
    pool.wake.wait(hold, [&] { return pool.ending || !pool.tickets.empty(); });
    if (pool.tickets.empty()) return; // the pool is ending
    JOB *job = pool.tickets.front();
    pool.tickets.pop_front();
    pool.posted.store(static_cast<std::int32_t>(pool.tickets.size()), std::memory_order_relaxed);
    WORK(pool, *job, hold);
  }
}

// Makes N of the threads counted in unmade, one after another; each takes
// a ticket as soon as it runs, while the next is being made.  (One maker:
// making a thread holds the lock of the address space that the page
// faults of running threads wait for, so makers working side by side slow
// the work more than they speed the start.)  Called without the lock.
void GROW(std::int32_t N) {
  POOL &pool = THE_POOL();
  for (; N > 0; --N) {
    std::thread t;
    try {
      t = std::thread(SERVE);
    } catch (const std::system_error &) {
      // Fewer threads: the same results, later.
      const std::lock_guard<std::mutex> hold(pool.lock);
      pool.threads -= N;
      pool.unmade -= N;
      if (pool.unmade == 0) pool.done.notify_all();
      return;
    }
    const std::lock_guard<std::mutex> hold(pool.lock);
    pool.own.push_back(std::move(t));
    pool.unmade -= 1;
    if (pool.unmade == 0) pool.done.notify_all();
  }
}

std::int32_t FROM_ENVIRONMENT() {
  const char *text = std::getenv("SONABRIK_THREADS");
  if (text == nullptr) return 0;
  const std::string_view s(text);
  if (s.empty() || s.size() > 3) return 0;
  std::int32_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= MOST_THREADS ? n : 0;
}

} // namespace

std::int32_t THREADCNT() {
  static const std::int32_t count = [] {
    const std::int32_t given = FROM_ENVIRONMENT();
    if (given > 0) return given;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<std::int32_t>(std::clamp<unsigned>(cores, 1, MOST_THREADS));
  }();
  return count;
}

void POOLWIDEN(std::int32_t n) {
  POOL &pool = THE_POOL();
  const std::lock_guard<std::mutex> hold(pool.lock);
  pool.widest = std::max(pool.widest, std::min(n, MOST_THREADS));
}

void POOLLEAVE() {
  POOL &pool = THE_POOL();
  const std::lock_guard<std::mutex> hold(pool.lock);
  pool.left = true;
}

void POOLRUN(std::int32_t COUNT, std::int32_t THREADS, void (*TASK)(void *, std::int32_t),
             void *context) {
  if (COUNT <= 0) return;
  POOL &pool = THE_POOL();
  std::unique_lock<std::mutex> hold(pool.lock);
  const std::int32_t most = std::max(THREADCNT(), pool.widest);
  const std::int32_t helpers = pool.ending ? 0 : std::min({THREADS, COUNT, most}) - 1;
  if (helpers <= 0) {
    hold.unlock();
    for (std::int32_t k = 0; k < COUNT; ++k) TASK(context, k);
    return;
  }
  JOB job;
  job.task = TASK;
  job.context = context;
  job.count = COUNT;
  job.failed_at = COUNT;
  for (std::int32_t t = 0; t < helpers; ++t) pool.tickets.push_back(&job);
  pool.posted.store(static_cast<std::int32_t>(pool.tickets.size()), std::memory_order_relaxed);
  const std::int32_t have = pool.threads;
  if (have == 1)
    pool.wake.notify_one();
  else if (have > 1)
    pool.wake.notify_all();
  // Threads still missing are made outside the lock: each takes a ticket
  // as soon as it runs, while the next is being made, and this thread
  // joins the work once it has made them.
  const std::int32_t make = helpers - have;
  if (make > 0) {
    pool.threads += make;
    pool.unmade += make;
    hold.unlock();
    GROW(make);
    hold.lock();
  }
  WORK(pool, job, hold);
  // Tickets not taken would outlive the job.
  std::erase(pool.tickets, &job);
  pool.posted.store(static_cast<std::int32_t>(pool.tickets.size()), std::memory_order_relaxed);
  pool.done.wait(hold, [&] { return job.running == 0; });
  hold.unlock();
  if (job.failure) std::rethrow_exception(job.failure);
}
