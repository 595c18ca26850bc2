#!/usr/bin/env bash
# Times a batch of 1000 stimuli, a level sweep of the harmonic complex 200
# to 1000 Hz (levels 20.00 to 89.93 dB in steps of 0.07 dB):
#   - one run of sonabrik-pattern with --jobs 1,
#   - the same with --jobs 8 (whose output must be the same bytes),
#   - 1000 runs of the interactive program, one answer file each (-q),
#     each writing its table file.
#
#   bench/pattern-batch.sh BUILD_DIR [REPEATS]
#
# BUILD_DIR holds sonabrik and sonabrik-pattern (a Release build); each
# figure is the fastest of REPEATS (default 5) wall-clock times.
set -euo pipefail

build=$(realpath "${1:?usage: pattern-batch.sh BUILD_DIR [REPEATS]}")
repeats=${2:-5}
pattern=$build/sonabrik-pattern
program=$build/sonabrik
[ -x "$pattern" ] && [ -x "$program" ] || {
  echo "pattern-batch.sh: no sonabrik and sonabrik-pattern in $build" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The batch file and the 1000 answer files describe the same stimuli, with
# the same level texts.
mkdir answers
{
  echo "stimulus,frequency_hz,level_db"
  for i in $(seq 0 999); do
    level=$(printf '%d.%02d' $(((2000 + 7 * i) / 100)) $(((2000 + 7 * i) % 100)))
    for hz in 200 400 600 800 1000; do echo "sweep-$i,$hz,$level"; done
    printf '\r\nnone\r\n\r\nt\r\nh\r\n200,1000,200\r\n0\r\n0\r\n' >"answers/$i.ans"
    for _ in 1 2 3 4 5; do printf '%s\r\n' "$level" >>"answers/$i.ans"; done
  done
} >sweep.csv

# The fastest of $repeats runs of "$@", in seconds.
fastest() {
  local best="" t
  for _ in $(seq "$repeats"); do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

interactive_runs() {
  for i in $(seq 0 999); do "$program" -q <"answers/$i.ans" >/dev/null 2>&1; done
}

one=$(fastest "$pattern" --components sweep.csv --jobs 1 -o one.csv)
eight=$(fastest "$pattern" --components sweep.csv --jobs 8 -o eight.csv)
cmp -s one.csv eight.csv || { echo "pattern-batch.sh: --jobs 1 and --jobs 8 differ" >&2; exit 1; }
runs=$(fastest interactive_runs)
[ -s excit.out ] || { echo "pattern-batch.sh: the interactive runs wrote no table" >&2; exit 1; }

echo "machine: $(nproc) cores; fastest of $repeats"
printf '%-58s %8s s\n' "sonabrik-pattern, 1000 stimuli, --jobs 1" "$one"
printf '%-58s %8s s\n' "sonabrik-pattern, 1000 stimuli, --jobs 8" "$eight"
printf '%-58s %8s s\n' "sonabrik -q, 1000 separate runs" "$runs"
