#!/usr/bin/python3
"""Many small patterns from Python: patterns() on the library's threads
against a Python loop of pattern(), and pattern() + to_csv() from a thread
pool of 1 and of 8 threads, timed.

    /usr/bin/python3 bench/python-batch.py [BUILD_DIR] [REPEATS]

BUILD_DIR is a build folder with the Python module (default build/release);
without one, the installed package is used.  The stimuli are 1000 small
ones: five harmonics of f0 = 100 + k Hz (k = 0 ... 999) at 60 dB, frontal
free field.  Each way is run REPEATS times (default 7), the fastest and the
median printed with the processor time of the fastest run, and the ratios
of the fastest times:

- a Python loop of sonabrik.pattern() over the 1000 stimuli;
- sonabrik.patterns(stimuli, jobs=1) and jobs=8;
- a ThreadPoolExecutor mapping pattern() + to_csv() over the stimuli, with
  1 and with 8 threads.

Before timing, every pattern of patterns() is checked against pattern() of
its stimulus, bit for bit, and the pool's texts against to_csv().
"""

import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
if os.path.isdir(os.path.join(build, "python", "sonabrik")):
    sys.path.insert(0, os.path.abspath(os.path.join(build, "python")))
import numpy as np  # noqa: E402

import sonabrik  # noqa: E402

STIMULI = [sonabrik.harmonics(100 + k, 5 * (100 + k), 100 + k, 60) for k in range(1000)]


def loop():
    return [sonabrik.pattern(f, l) for f, l in STIMULI]


def batch(jobs):
    return sonabrik.patterns(STIMULI, jobs=jobs)


def csv_of(stimulus):
    return sonabrik.pattern(*stimulus).to_csv()


def pool(threads):
    with ThreadPoolExecutor(max_workers=threads) as executor:
        return list(executor.map(csv_of, STIMULI, chunksize=1))


def timed(name, fn, *args):
    """The fastest wall-clock time of fn(*args); printed with the median and
    the processor time of the fastest run (all threads together), whose
    ratio to the wall-clock time says how many cores the run had in effect."""
    runs = []
    for _ in range(repeats):
        cpu = time.process_time()
        start = time.perf_counter()
        fn(*args)
        runs.append((time.perf_counter() - start, time.process_time() - cpu))
    fastest, cpu = min(runs)
    median = statistics.median(wall for wall, _ in runs)
    print(f"{name:42} fastest {fastest * 1e3:7.1f} ms  median {median * 1e3:7.1f} ms  "
          f"cpu {cpu * 1e3:7.1f} ms ({cpu / fastest:.1f} cores)", flush=True)
    return fastest


def main():
    alone = loop()
    together = batch(8)
    for p, q in zip(alone, together):
        if not np.array_equal(np.asarray(p).view(np.uint64), np.asarray(q).view(np.uint64)):
            sys.exit("patterns() differs from pattern()")
    if pool(8) != [p.to_csv() for p in alone]:
        sys.exit("the pool's CSV differs from to_csv()")
    print(f"1000 stimuli of 5 harmonics, {repeats} repetitions, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f}, package {sonabrik.__file__}:")
    t_loop = timed("Python loop of pattern()", loop)
    t_batch1 = timed("patterns(stimuli, jobs=1)", batch, 1)
    t_batch8 = timed("patterns(stimuli, jobs=8)", batch, 8)
    t_pool1 = timed("pool of 1 thread: pattern() + to_csv()", pool, 1)
    t_pool8 = timed("pool of 8 threads: pattern() + to_csv()", pool, 8)
    print(f"patterns(jobs=8) against the loop: {t_loop / t_batch8:.1f} times as fast "
          f"(jobs=1: {t_loop / t_batch1:.1f})")
    print(f"pool of 8 against pool of 1: {t_pool1 / t_pool8:.2f} times as fast")


main()
