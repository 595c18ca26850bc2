#!/usr/bin/env bash
# Excitation over time with sonabrik-pattern: its speed on one core and on
# all (seconds of sound per second of computing; goals 10 and 80), its peak
# memory on a one-minute and a one-hour file (goal: the same, under 64 MiB)
# and the size of each output format per minute of sound.  The files are
# 48 kHz, 16-bit, one channel: a harmonic complex with vibrato in noise, written
# here with Python's wave module and removed afterwards (the hour takes
# 330 MiB of temporary disk and writes each output format of it in turn).
#
#   bench/over-time.sh BUILD_DIR
set -euo pipefail

build=$(realpath "${1:?usage: over-time.sh BUILD_DIR}")
pattern=$build/sonabrik-pattern
[ -x "$pattern" ] || { echo "over-time.sh: no sonabrik-pattern in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_wav() { # SECONDS FILE
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, wave
import numpy as np
seconds, path = int(sys.argv[1]), sys.argv[2]
rate = 48000
rng = np.random.default_rng(1)
with wave.open(path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    for start in range(0, seconds, 60):
        t = np.arange(start * rate, min(seconds, start + 60) * rate) / rate
        x = 0.01 * rng.standard_normal(len(t))
        for h in range(1, 21):
            x += 0.05 / h * np.sin(2 * np.pi * 150 * h * t + 15 * h * np.sin(2 * t))
        w.writeframes(np.round(x * 32768).astype("<i2").tobytes())
PY
}

run() { # SECONDS LABEL OUTPUT [OPTION]... : peak memory and wall time
  local seconds=$1 label=$2 out=$3
  shift 3
  /usr/bin/time -f "%M %e" -o "$work/usage" \
    "$pattern" --sound "$work/sound.wav" --rms-level 70 --over-time "$@" -o "$out"
  read -r kib wall <"$work/usage"
  awk -v s="$seconds" -v k="$kib" -v w="$wall" -v l="$label" -v b="$(stat -c %s "$out")" 'BEGIN {
    printf "%5d s of sound, %-22s peak %6.1f MiB, %7.2f s, %6.1f s of sound a second, %8.2f MiB of output a minute\n",
           s, l, k / 1024, w, s / w, b / 1048576 / (s / 60) }'
}

write_wav 60 "$work/sound.wav"
SONABRIK_THREADS=1 run 60 "one core, long CSV" "$work/out.csv" --jobs 1
run 60 "all cores, long CSV" "$work/out.csv" --jobs "$(nproc)"
run 60 "all cores, long TSV" "$work/out.tsv" --format tsv --jobs "$(nproc)"
run 60 "all cores, wide CSV" "$work/out.csv" --layout wide --jobs "$(nproc)"
run 60 "all cores, JSON" "$work/out.json" --format json --jobs "$(nproc)"
run 60 "all cores, SVG" "$work/out.svg" --jobs "$(nproc)"
rm -f "$work"/out.*
write_wav 3600 "$work/sound.wav"
run 3600 "all cores, wide CSV" "$work/out.csv" --layout wide --jobs "$(nproc)"
rm -f "$work"/out.*
run 3600 "all cores, long CSV" "$work/out.csv" --jobs "$(nproc)"
