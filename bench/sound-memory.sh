#!/usr/bin/env bash
# Peak memory and time of sonabrik-pattern --sound on a one-minute and a
# one-hour sound file (48 kHz, 16-bit, one channel: a 1 kHz tone in noise),
# written here with Python's wave module and removed afterwards (the hour
# takes 330 MiB of temporary disk).  The file is read and analysed in
# blocks, so both peaks should be the same, under 64 MiB.
#
#   bench/sound-memory.sh BUILD_DIR
set -euo pipefail

build=$(realpath "${1:?usage: sound-memory.sh BUILD_DIR}")
pattern=$build/sonabrik-pattern
[ -x "$pattern" ] || { echo "sound-memory.sh: no sonabrik-pattern in $build" >&2; exit 1; }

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
        x = 0.3 * np.sin(2 * np.pi * 1000 * t) + 0.01 * rng.standard_normal(len(t))
        w.writeframes(np.round(x * 32768).astype("<i2").tobytes())
PY
}

for seconds in 60 3600; do
  write_wav "$seconds" "$work/sound.wav"
  /usr/bin/time -f "%M %e" -o "$work/usage" \
    "$pattern" --sound "$work/sound.wav" --rms-level 70 -o "$work/out.csv"
  read -r kib wall <"$work/usage"
  awk -v s="$seconds" -v k="$kib" -v w="$wall" 'BEGIN {
    printf "%5d s of sound: peak memory %.1f MiB, %.2f s in all, %.2f ms per second of sound\n",
           s, k / 1024, w, 1000 * w / s }'
  rm -f "$work/sound.wav"
done
