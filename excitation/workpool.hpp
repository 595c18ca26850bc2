// The threads of the process: one pool, shared by every computation that
// splits its work (the sums of one pattern, the stimuli of a batch), so that
// work split inside work already split never multiplies the threads.
#pragma once

#include <cstdint>

// One look of a thread waiting for work: the processor's hint that it
// spins, so that the other thread of its core runs meanwhile.
inline void PAUSE() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The number of threads one computation may spread its work over, the
// calling one included: the environment variable SONABRIK_THREADS when it
// holds a whole number from 1 to 256 (anything else is ignored), else the
// number of processors.  Found at the first call.
std::int32_t THREADCNT();

// Lets the pool hold at least n threads, the calling one included (a batch
// run on n threads); never narrows it.  Without it the pool holds
// THREADCNT() threads at most.
void POOLWIDEN(std::int32_t n);

// For a program's main about to return: the pool's threads, all waiting by
// then, are left to end with the process instead of being woken and joined
// one by one at its end.  Code that may be unloaded while the process goes
// on (an interpreter's module) never calls it.
void POOLLEAVE();

// Runs TASK(context, k) for every k from 0 to COUNT - 1 on at most THREADS
// threads (the caller and up to THREADS - 1 of the pool's, never more than
// the pool holds), each k once, in
// no fixed order, and returns when every call has returned.  The calls
// claim their k in turn, so a thread that ends early takes the next.  A
// call made from inside a task runs on the same pool, its caller working
// on it too.  If calls throw, the exception of the lowest such k is thrown
// once every call has returned; the k after the lowest failed one that has
// not started yet are not started.  With THREADS <= 1 (or no thread to be
// had) every call runs on the caller, in ascending order.
void POOLRUN(std::int32_t COUNT, std::int32_t THREADS, void (*TASK)(void *, std::int32_t),
             void *context);

// POOLRUN on any callable f(k).
template <class F>
void POOLFOR(std::int32_t count, std::int32_t threads, const F &f) {
  POOLRUN(
      count, threads, [](void *c, std::int32_t k) { (*static_cast<const F *>(c))(k); },
      const_cast<void *>(static_cast<const void *>(&f)));
}
