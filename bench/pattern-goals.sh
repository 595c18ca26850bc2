#!/usr/bin/env bash
# The performance goals of sonabrik-pattern and the interactive program,
# measured as whole processes with /usr/bin/time against an earlier build:
#
#   bench/pattern-goals.sh NEW_BUILD_DIR OLD_BUILD_DIR [PAIRS]
#
# Each build directory holds sonabrik and sonabrik-pattern (Release); the
# wall times of the whole script are about 3 minutes with 7 pairs.  The
# two builds run in turn, new then old, PAIRS times (default 7) after one
# warm-up each; every figure is the median over the pairs, and a ratio is
# the median of the pairs' ratios, so that a change of the machine's speed
# during the run weighs on both sides alike.  The outputs of the two builds
# are compared byte for byte first.
set -euo pipefail

new=$(realpath "${1:?usage: pattern-goals.sh NEW_BUILD_DIR OLD_BUILD_DIR [PAIRS]}")
old=$(realpath "${2:?usage: pattern-goals.sh NEW_BUILD_DIR OLD_BUILD_DIR [PAIRS]}")
pairs=${3:-7}
here=$(dirname "$(realpath "$0")")
for b in "$new" "$old"; do
  [ -x "$b/sonabrik" ] && [ -x "$b/sonabrik-pattern" ] || {
    echo "pattern-goals.sh: no sonabrik and sonabrik-pattern in $b" >&2
    exit 1
  }
done
[ -x /usr/bin/time ] || { echo "pattern-goals.sh: needs /usr/bin/time (GNU time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for n in 1000 10000 100000; do awk -v n=$n -f "$here/make-batch.awk" >b$n.csv; done
# The worst case: two white bands, 2048 components, table and plot files.
printf '\nplot.out\n\n\nn\nw\n2\n20\n18000\n40\n100\n2600\n40\ne\n' >worst.ans

# One measurement of "$@", run $repeat times in a row (standard input from
# $input, output thrown away): prints "wall cpu peak_KiB", wall and cpu in
# seconds for all the runs, the peak of the last.
input=/dev/null
repeat=1
measure() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$repeat"); do
    /usr/bin/time -a -o time.txt -f '%U %S %M' "$@" <"$input" >/dev/null 2>>errors.txt
  done
  end=$(date +%s%N)
  awk -v wall=$(((end - start) / 1000)) '{ cpu += $1 + $2; peak = $3 }
    END { printf "%.4f %.3f %s\n", wall / 1e6, cpu, peak }' time.txt
  rm -f time.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair LABEL FIELD -- NEW_COMMAND -- OLD_COMMAND: the median of FIELD
# (1 wall, 2 cpu, 3 peak) for each, and of the ratios new / old.
pair() {
  local label=$1 field=$2
  shift 3
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  measure "${a[@]}" >/dev/null
  measure "${b[@]}" >/dev/null
  : >a.txt
  : >b.txt
  : >r.txt
  for _ in $(seq "$pairs"); do
    local x y
    x=$(measure "${a[@]}" | awk -v f="$field" '{ print $f }')
    y=$(measure "${b[@]}" | awk -v f="$field" '{ print $f }')
    echo "$x" >>a.txt
    echo "$y" >>b.txt
    awk -v x="$x" -v y="$y" 'BEGIN { print (y > 0 ? x / y : 0) }' >>r.txt
  done
  printf '%-66s %10s %10s %7s\n' "$label" "$(median <a.txt)" "$(median <b.txt)" \
    "$(median <r.txt | awk '{ printf "%.2f", $1 }')"
}

# The same bytes from both builds, and on 1 and 15 threads.  A build
# before the ERB numbers were written as the grid's decimals (1.9 for
# 1.9000000000000001) is compared with that column cut to one decimal on
# both sides; every other byte is compared as it is.
"$new/sonabrik-pattern" --components b10000.csv --jobs 1 -o new1.csv
"$new/sonabrik-pattern" --components b10000.csv --jobs 15 -o new15.csv
"$old/sonabrik-pattern" --components b10000.csv --jobs 1 -o old1.csv
decimals() { awk -F, -v OFS=, 'NR > 1 { $3 = sprintf("%.1f", $3) } { print }' "$1"; }
cmp -s new1.csv new15.csv && cmp -s <(decimals new1.csv) <(decimals old1.csv) || {
  echo "pattern-goals.sh: the two builds' batch outputs differ" >&2
  exit 1
}

echo "machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); medians of $pairs pairs"
printf '%-66s %10s %10s %7s\n' "" "new" "old" "new/old"
pair "batch 10 000, --jobs 1: cpu s" 2 -- "$new/sonabrik-pattern" --components b10000.csv \
  --jobs 1 -o /dev/null -- "$old/sonabrik-pattern" --components b10000.csv --jobs 1 -o /dev/null
pair "batch 10 000, --jobs 15: wall s" 1 -- "$new/sonabrik-pattern" --components b10000.csv \
  --jobs 15 -o /dev/null -- "$old/sonabrik-pattern" --components b10000.csv --jobs 15 -o /dev/null
pair "batch 10 000, --jobs 15, -o file (fsync): wall s" 1 -- "$new/sonabrik-pattern" \
  --components b10000.csv --jobs 15 -o new.csv -- "$old/sonabrik-pattern" \
  --components b10000.csv --jobs 15 -o old.csv
for n in 1000 100000; do
  for jobs in 1 15; do
    pair "batch $n, --jobs $jobs: peak KiB" 3 -- "$new/sonabrik-pattern" --components b$n.csv \
      --jobs $jobs -o /dev/null -- "$old/sonabrik-pattern" --components b$n.csv --jobs $jobs \
      -o /dev/null
  done
done
# Small runs: 20 in a row for each measurement.
repeat=20
pair "one tone, --tone 1000:60, 20 runs: wall s" 1 -- "$new/sonabrik-pattern" --tone 1000:60 \
  -- "$old/sonabrik-pattern" --tone 1000:60
pair "worst case, --white 20:18000:40 --white 100:2600:40, 20 runs: wall s" 1 -- \
  "$new/sonabrik-pattern" --white 20:18000:40 --white 100:2600:40 -- \
  "$old/sonabrik-pattern" --white 20:18000:40 --white 100:2600:40
input=worst.ans
pair "worst case, sonabrik -q, files written, 20 runs: wall s" 1 -- "$new/sonabrik" -q -- \
  "$old/sonabrik" -q
