#!/usr/bin/python3
"""The long-term sound analysis against a Python user's SciPy, in one run.

    /usr/bin/python3 bench/sound-peer.py BUILD [--seconds S] [--pairs P]

BUILD is a build folder with the Python module (BUILD/python).  The script
makes S seconds (default 600) of 48 kHz samples (four tones in the middle
of 10 Hz slices over noise that falls by about 20 dB across the band), then
times, in turn, P times (default 7) each:

- the library: sonabrik.sound_components(x, 48000, full_scale_level_db=L)
  at the default resolution (frames of 32768, at most half a frame apart);
- the peer: scipy.signal.welch(x, fs, window='hann', nperseg=32768,
  noverlap=16384, detrend=False, scaling='spectrum') and NumPy's bincount
  into the same 10 Hz slices from 20 to 18000 Hz, each slice's power and
  power-weighted mean frequency (SciPy's transform is its own, no BLAS).

It does so twice, each time in a child process of its own: on one thread
(SONABRIK_THREADS=1, and OMP_NUM_THREADS, OPENBLAS_NUM_THREADS and
MKL_NUM_THREADS 1 for the peer) and on every core (no limit).  It prints the
median time of each side and the median of the pairs' ratios (library /
peer), and checks that the two agree within TOLERANCE_DB: the slices of
noise (those further than NEAR_TONE_HZ from every tone) as power densities,
and each tone's power in the slices within NEAR_TONE_HZ of it, once Welch's
spectrum scaling is turned into power (a Hann window's bins carry 1.5 times
a sine's power).  The status is 1 when they do not agree.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

RATE = 48000
FRAME = 32768
LEVEL_DB = 100.0
TONES = ((125.0, 0.1), (1005.0, 0.2), (3995.0, 0.05), (10005.0, 0.02))
# Welch's estimate and the library's (each frame scaled to carry its share
# of the samples' power, each bin at its reassigned frequency) agree on the
# same samples to within the noise's own spread between two estimators:
# the slices of noise as power densities (a slice of Welch's holds 6 or 7
# bins of 1.46 Hz, the library's reassigned power fills its 10 Hz evenly),
# each tone's power in the slices within 30 Hz of it.
TOLERANCE_DB = 0.1
NEAR_TONE_HZ = 30.0


def samples(seconds):
    import numpy as np
    from scipy.signal import lfilter
    n = int(seconds * RATE)
    rng = np.random.default_rng(20240611)
    # Noise falling by about 20 dB from the lowest slices to the highest.
    x = lfilter([1.0], [1.0, -0.9], rng.standard_normal(n)) * 0.002
    t = np.arange(n) / RATE
    for hz, a in TONES:
        x += a * np.sin(2 * np.pi * hz * t + 0.3)
    return x


def peer(x):
    import numpy as np
    from scipy.signal import welch
    f, p = welch(x, RATE, window="hann", nperseg=FRAME, noverlap=FRAME // 2, detrend=False,
                 scaling="spectrum")
    keep = (f >= 20.0) & (f < 18000.0)
    k = np.minimum(((f[keep] - 20.0) / 10.0).astype(np.int64), 1797)
    power = np.bincount(k, weights=p[keep], minlength=1798)
    moment = np.bincount(k, weights=p[keep] * f[keep], minlength=1798)
    bins = np.bincount(k, minlength=1798)
    return power, moment, bins


def library(sonabrik, x):
    (ear,) = sonabrik.sound_components(x, RATE, full_scale_level_db=LEVEL_DB)
    return ear


def agreement(ear, slices):
    """The largest differences in dB between the library's slices and the
    peer's: of the noise's density, and of each tone's power."""
    import numpy as np
    power, _moment, bins = slices
    # Welch's 'spectrum' scaling: a bin's value is the power of a sine on
    # it; the bins of a Hann window's main lobe carry 1.5 times that
    # (N sum w^2 / (sum w)^2).
    n = np.arange(FRAME)
    w = 0.5 - 0.5 * np.cos(2 * np.pi * n / FRAME)
    power = power * (np.sum(w) ** 2 / (FRAME * np.sum(w ** 2)))
    f, level = ear
    ours = np.zeros(1798)
    ours[((np.asarray(f) - 20.0) / 10.0).astype(np.int64)] = 0.5 * 10 ** ((level - LEVEL_DB) / 10)
    centre = 25.0 + 10.0 * np.arange(1798)
    near = np.zeros(1798, dtype=bool)
    tones = []
    for hz, _a in TONES:
        around = np.abs(centre - hz) <= NEAR_TONE_HZ
        near |= around
        tones.append(abs(10 * np.log10(ours[around].sum() / power[around].sum())))
    noise = ~near & (ours > 0) & (power > 0)
    density_ours = ours[noise] / 10.0
    density_peer = power[noise] / (bins[noise] * RATE / FRAME)
    d = np.abs(10 * np.log10(density_ours / density_peer))
    return float(d.max()), float(max(tones)), int(noise.sum())


def child(build, seconds, pairs):
    sys.path.insert(0, os.path.join(build, "python"))
    import sonabrik
    x = samples(seconds)
    ear, slices = library(sonabrik, x), peer(x)  # warm both up, and compare
    noise, tone, compared = agreement(ear, slices)
    ours, theirs, ratios = [], [], []
    for _ in range(pairs):
        t0 = time.perf_counter()
        library(sonabrik, x)
        t1 = time.perf_counter()
        peer(x)
        t2 = time.perf_counter()
        ours.append(t1 - t0)
        theirs.append(t2 - t1)
        ratios.append((t1 - t0) / (t2 - t1))
    print(f"{statistics.median(ours):.4f} {statistics.median(theirs):.4f} "
          f"{statistics.median(ratios):.4f} {noise:.5f} {tone:.5f} {compared}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.build, args.seconds, args.pairs)
        return 0
    one = {"SONABRIK_THREADS": "1", "OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1",
           "MKL_NUM_THREADS": "1"}
    failed = False
    print(f"{args.seconds:g} s of 48 kHz samples, one channel, {args.pairs} pairs; "
          f"load {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores")
    for name, extra in (("one thread", one), ("all cores", {})):
        env = {k: v for k, v in os.environ.items() if k not in one}
        env.update(extra)
        out = subprocess.run([sys.executable, __file__, args.build, "--seconds", str(args.seconds),
                              "--pairs", str(args.pairs), "--child"], env=env, check=True,
                             capture_output=True, text=True).stdout.split()
        ours, theirs, ratio, noise, tone, compared = map(float, out)
        ok = noise <= TOLERANCE_DB and tone <= TOLERANCE_DB
        failed = failed or not ok
        print(f"{name:>10}: library {ours * 1000:8.1f} ms, peer {theirs * 1000:8.1f} ms, "
              f"ratio {ratio:.3f}; {int(compared)} slices of noise within {noise:.4f} dB, "
              f"the tones within {tone:.4f} dB ({'within' if ok else 'BEYOND'} "
              f"{TOLERANCE_DB} dB)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
