#!/usr/bin/env bash
# The performance goals of sonabrik-pattern and the interactive program,
# measured as whole processes with /usr/bin/time against an earlier build:
#
#   bench/pattern-goals.sh NEW_BUILD_DIR OLD_BUILD_DIR [PAIRS]
#
# Each build directory holds sonabrik and sonabrik-pattern (Release).  The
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

# One run of "$@" (standard input from $input, output thrown away): prints
# "wall cpu peak_KiB".
input=/dev/null
measure() {
  /usr/bin/time -o time.txt -f '%e %U %S %M' "$@" <"$input" >/dev/null 2>>errors.txt
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' time.txt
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
  printf '%-52s %10s %10s %7s\n' "$label" "$(median <a.txt)" "$(median <b.txt)" \
    "$(median <r.txt | awk '{ printf "%.2f", $1 }')"
}

# The same bytes from both builds, and on 1 and 15 threads.
"$new/sonabrik-pattern" --components b10000.csv --jobs 1 -o new1.csv
"$new/sonabrik-pattern" --components b10000.csv --jobs 15 -o new15.csv
"$old/sonabrik-pattern" --components b10000.csv --jobs 1 -o old1.csv
cmp -s new1.csv old1.csv && cmp -s new15.csv old1.csv || {
  echo "pattern-goals.sh: the two builds' batch outputs differ" >&2
  exit 1
}

echo "machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); medians of $pairs pairs"
printf '%-52s %10s %10s %7s\n' "" "new" "old" "new/old"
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
pair "one tone, --tone 1000:60: wall s" 1 -- "$new/sonabrik-pattern" --tone 1000:60 -- \
  "$old/sonabrik-pattern" --tone 1000:60
input=worst.ans
pair "worst case, sonabrik -q, files written: wall s" 1 -- "$new/sonabrik" -q -- "$old/sonabrik" -q
