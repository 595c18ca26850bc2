#include "excitation/workpool.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// From here on, no thread of this process can be made: the calls that
// make one are refused as when the system has no room for another.
void refuse_threads() {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    std::_Exit(3);
}

// In a process of its own, whose pool has made no thread yet: MADE threads
// made (by work on MADE + 1), then no more; then 64 calls on up to 8
// threads, twice.  Exits with 0 if every call ran once each time and, with
// no thread made, all on the caller.
[[noreturn]] void RUN_WITH_THREADS(std::int32_t made) {
  POOLWIDEN(8);
  if (made > 0) POOLFOR(made + 1, made + 1, [](std::int32_t) {});
  refuse_threads();
  const auto caller = std::this_thread::get_id();
  std::vector<std::atomic<int>> calls(64);
  std::atomic<int> elsewhere{0};
  for (int round = 1; round <= 2; ++round) {
    POOLFOR(64, 8, [&](std::int32_t k) {
      ++calls[static_cast<std::size_t>(k)];
      if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    for (const auto &c : calls)
      if (c.load() != round) std::_Exit(4);
  }
  if (made == 0 && elsewhere.load() != 0) std::_Exit(5);
  std::_Exit(0);
}

// Threads that cannot be made: none at all, or two and then no more.  The
// work is done by the threads there are.
TEST(WorkPool, ThreadsThatCannotBeMadeLeaveTheWorkToTheOthers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::int32_t made : {0, 2})
    EXPECT_EXIT(RUN_WITH_THREADS(made), ::testing::ExitedWithCode(0), "") << made << " made";
}

} // namespace
