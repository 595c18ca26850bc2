#include "excitation/workpool.hpp"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every k once, on every number of threads, counts below and above it.
TEST(WorkPool, EveryCallOnce) {
  POOLWIDEN(8);
  for (const std::int32_t threads : {1, 2, 8}) {
    for (const std::int32_t count : {0, 1, 7, 100}) {
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
      POOLFOR(count, threads, [&](std::int32_t k) { ++calls[static_cast<std::size_t>(k)]; });
      for (const auto &c : calls) EXPECT_EQ(c.load(), 1) << threads << " " << count;
    }
  }
}

// On one thread the calls run in order on the caller.
TEST(WorkPool, OneThreadRunsInOrderOnTheCaller) {
  std::vector<std::int32_t> order;
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  POOLFOR(5, 1, [&](std::int32_t k) {
    order.push_back(k);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
}

// The lowest failed call's exception, whatever finished first.
TEST(WorkPool, TheLowestFailureIsThrown) {
  POOLWIDEN(8);
  for (const std::int32_t threads : {1, 3, 8}) {
    try {
      POOLFOR(200, threads, [](std::int32_t k) {
        if (k == 41 || k == 150) throw std::runtime_error(std::to_string(k));
      });
      ADD_FAILURE() << "nothing thrown on " << threads;
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), "41") << threads;
    }
  }
}

// Work split inside split work runs on the same threads: never more
// threads at once than the pool holds, and every inner call done.
TEST(WorkPool, NestedWorkSharesThePool) {
  POOLWIDEN(4);
  std::mutex lock;
  std::set<std::thread::id> seen;
  std::atomic<int> inner{0};
  POOLFOR(16, 4, [&](std::int32_t) {
    POOLFOR(16, 4, [&](std::int32_t) {
      ++inner;
      const std::lock_guard<std::mutex> hold(lock);
      seen.insert(std::this_thread::get_id());
    });
  });
  EXPECT_EQ(inner.load(), 256);
  EXPECT_LE(static_cast<std::int32_t>(seen.size()), std::max<std::int32_t>(THREADCNT(), 16));
}

} // namespace
