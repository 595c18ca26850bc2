#!/usr/bin/python3
"""Many small patterns from Python: patterns() on the library's threads
against a Python loop of pattern() and against patterns() on one thread,
and pattern() + to_csv() from a thread pool of 1 and of 8 threads, timed.

    /usr/bin/python3 bench/python-batch.py [BUILD_DIR] [REPEATS]

BUILD_DIR is a build folder with the Python module (default build/release);
without one, the installed package is used.  Three sets of stimuli, frontal
free field:

- "harmonics": 1000 stimuli of five harmonics of f0 = 100 + k Hz
  (k = 0 ... 999) at 60 dB;
- "small": 1000 stimuli of 1 to 6 components (stimulus k has 1 + k mod 6
  tones from 200 + 3k Hz, 150 Hz apart, at 60 dB);
- "tones": 10 000 stimuli of one tone each (100 + 1.7k Hz at 60 dB).

The ways of a comparison are run in turn, REPEATS times (default 9), so
that a change of the machine's load during the run weighs on both alike;
each way's median wall-clock time is printed with its median processor time
(all threads together), and each ratio is the median of the ratios of the
pairs of one turn.  The goals:

- patterns(jobs=8) at least 5 times as fast as a loop of pattern() on the
  "small" stimuli;
- patterns(jobs=8) at least 4 times as fast as patterns(jobs=1) on the
  "tones".

Before timing, every pattern of patterns() is checked against pattern() of
its stimulus, bit for bit, and the pool's texts against to_csv().
"""

import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 9
if os.path.isdir(os.path.join(build, "python", "sonabrik")):
    sys.path.insert(0, os.path.abspath(os.path.join(build, "python")))
import numpy as np  # noqa: E402

import sonabrik  # noqa: E402

HARMONICS = [sonabrik.harmonics(100 + k, 5 * (100 + k), 100 + k, 60) for k in range(1000)]
SMALL = [(200.0 + 3 * k + 150.0 * np.arange(1 + k % 6), np.full(1 + k % 6, 60.0))
         for k in range(1000)]
TONES = [(np.array([100.0 + 1.7 * k]), np.array([60.0])) for k in range(10000)]


def loop(stimuli):
    return [sonabrik.pattern(f, l) for f, l in stimuli]


def batch(stimuli, jobs):
    return sonabrik.patterns(stimuli, jobs=jobs)


def csv_of(stimulus):
    return sonabrik.pattern(*stimulus).to_csv()


def pool(threads):
    with ThreadPoolExecutor(max_workers=threads) as executor:
        return list(executor.map(csv_of, HARMONICS, chunksize=1))


def once(fn):
    """The wall-clock and processor time of one call of fn."""
    cpu = time.process_time()
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start, time.process_time() - cpu


def compare(title, ways, goal=None):
    """The ways, (name, fn) each, run in turn `repeats` times; prints each
    way's medians and the median ratio of the first way's time to each
    other's within a turn."""
    runs = {name: [] for name, _ in ways}
    for _ in range(repeats):
        for name, fn in ways:
            runs[name].append(once(fn))
    print(f"{title}:")
    for name, _ in ways:
        wall = statistics.median(w for w, _ in runs[name])
        cpu = statistics.median(c for _, c in runs[name])
        print(f"  {name:40} median {wall * 1e3:7.1f} ms  cpu {cpu * 1e3:7.1f} ms "
              f"({cpu / wall:.1f} cores)", flush=True)
    first = ways[0][0]
    for name, _ in ways[1:]:
        ratio = statistics.median(a[0] / b[0] for a, b in zip(runs[first], runs[name]))
        said = f"  {name} against {first}: {ratio:.2f} times as fast"
        if goal is not None:
            said += f" (goal {goal}: {'reached' if ratio >= goal else 'NOT reached'})"
        print(said, flush=True)


def check():
    for stimuli in (HARMONICS, SMALL, TONES):
        alone = loop(stimuli)
        for jobs in (1, 8):
            together = batch(stimuli, jobs)
            for p, q in zip(alone, together):
                if not np.array_equal(np.asarray(p).view(np.uint64), np.asarray(q).view(np.uint64)):
                    sys.exit("patterns() differs from pattern()")
    if pool(8) != [p.to_csv() for p in loop(HARMONICS)]:
        sys.exit("the pool's CSV differs from to_csv()")


def main():
    check()
    print(f"{repeats} turns, {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}, "
          f"package {sonabrik.__file__}")
    compare("1000 stimuli of 1 to 6 components",
            [("Python loop of pattern()", lambda: loop(SMALL)),
             ("patterns(stimuli, jobs=8)", lambda: batch(SMALL, 8))], goal=5)
    compare("10 000 stimuli of one tone",
            [("patterns(stimuli, jobs=1)", lambda: batch(TONES, 1)),
             ("patterns(stimuli, jobs=8)", lambda: batch(TONES, 8))], goal=4)
    compare("1000 stimuli of 5 harmonics",
            [("Python loop of pattern()", lambda: loop(HARMONICS)),
             ("patterns(stimuli, jobs=1)", lambda: batch(HARMONICS, 1)),
             ("patterns(stimuli, jobs=8)", lambda: batch(HARMONICS, 8))])
    compare("pattern() + to_csv() of the 1000 harmonic stimuli",
            [("pool of 1 thread", lambda: pool(1)), ("pool of 8 threads", lambda: pool(8))])
    print(f"load average at the end {os.getloadavg()[0]:.1f}")


main()
