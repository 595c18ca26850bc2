#!/usr/bin/python3
"""A level sweep of 100 patterns of a harmonic complex, from Python and with
sonabrik-pattern, timed.

    /usr/bin/python3 bench/python-sweep.py [BUILD_DIR] [REPEATS]

BUILD_DIR is a build folder with the Python module and sonabrik-pattern
(default build/release).  The complex is harmonics 100 to 5000 Hz of 100 Hz
(50 components) in a frontal free field, at 0, 1, ..., 99 dB.  Each way is
run REPEATS times (default 7) and the fastest and the median are printed:

- Python: 100 calls of sonabrik.pattern(*sonabrik.harmonics(...)), one
  thread; then with to_csv() of each pattern too;
- 100 runs of sonabrik-pattern --harmonics ..., CSV to /dev/null;
- one run of sonabrik-pattern on a batch file of the 100 stimuli.

Before timing, every pattern from Python is checked against the command's
CSV for the same level, byte for byte.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
sys.path.insert(0, os.path.join(build, "python"))
import sonabrik  # noqa: E402

command = os.path.join(build, "sonabrik-pattern")
levels = range(100)


def harmonic_option(level):
    return f"100:5000:100:{level}"


def python_sweep():
    return [sonabrik.pattern(*sonabrik.harmonics(100, 5000, 100, level)) for level in levels]


def python_sweep_csv():
    return [sonabrik.pattern(*sonabrik.harmonics(100, 5000, 100, level)).to_csv()
            for level in levels]


def command_sweep():
    with open(os.devnull, "wb") as null:
        for level in levels:
            subprocess.run([command, "--harmonics", harmonic_option(level)], stdout=null,
                           check=True)


def command_batch(batch_file):
    with open(os.devnull, "wb") as null:
        subprocess.run([command, "--components", batch_file], stdout=null, check=True)


def timed(name, fn, *args):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn(*args)
        times.append(time.perf_counter() - start)
    print(f"{name:58} fastest {min(times) * 1e3:8.1f} ms   median "
          f"{statistics.median(times) * 1e3:8.1f} ms")


def main():
    for level, p in zip(levels, python_sweep()):
        out = subprocess.run([command, "--harmonics", harmonic_option(level)], check=True,
                             capture_output=True).stdout
        if p.to_csv().encode("ascii") != out:
            sys.exit(f"the pattern at {level} dB differs from the command's")
    with tempfile.TemporaryDirectory() as tmp:
        batch_file = os.path.join(tmp, "sweep.csv")
        with open(batch_file, "w", newline="") as f:
            f.write("stimulus,frequency_hz,level_db\n")
            for level in levels:
                for hz, db in zip(*sonabrik.harmonics(100, 5000, 100, level)):
                    f.write(f"L{level},{hz!r},{db!r}\n")
        print(f"100 patterns of 50 harmonics, {repeats} repetitions, {os.cpu_count()} cores:")
        timed("Python: pattern(*harmonics(...)), 100 calls", python_sweep)
        timed("Python: the same and to_csv() of each", python_sweep_csv)
        timed("sonabrik-pattern --harmonics ..., 100 runs", command_sweep)
        timed("sonabrik-pattern --components, one batch of 100", command_batch, batch_file)


main()
