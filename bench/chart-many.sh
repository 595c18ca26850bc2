#!/usr/bin/env bash
# Times one chart of many patterns: a batch of N tones (default 10000),
# stimulus k at 500 + 0.1 (k - 1) Hz and 20 + 70 (k - 1) / (N - 1) dB, drawn
# by sonabrik-pattern as SVG, PNG and PDF, and by sonabrik-plot from the
# batch's CSV.  Prints each picture's size in pixels and bytes and the
# fastest of REPEATS (default 3) wall-clock times.
#
#   bench/chart-many.sh BUILD_DIR [N] [REPEATS]
#
# BUILD_DIR holds sonabrik-pattern and sonabrik-plot (a Release build with
# librsvg and cairo).  The times include computing the patterns, which the
# CSV line shows alone.
set -euo pipefail

build=$(realpath "${1:?usage: chart-many.sh BUILD_DIR [N] [REPEATS]}")
n=${2:-10000}
repeats=${3:-3}
pattern=$build/sonabrik-pattern
plot=$build/sonabrik-plot
[ -x "$pattern" ] && [ -x "$plot" ] || {
  echo "chart-many.sh: no sonabrik-pattern and sonabrik-plot in $build" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v n="$n" 'BEGIN {
  print "stimulus,frequency_hz,level_db"
  for (k = 1; k <= n; ++k)
    printf "s%d,%.1f,%.4f\n", k, 500 + 0.1 * (k - 1), 20 + 70 * (k - 1) / (n > 1 ? n - 1 : 1)
}' > batch.csv
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

fastest() {
  local best=
  for _ in $(seq "$repeats"); do
    local start end t
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%.2f s' "$best"
}

describe() {
  local file=$1 kind
  kind=$(file -b "$file" | cut -d, -f1-2)
  printf '%s, %s bytes' "$kind" "$(stat -c %s "$file")"
}

echo "$n patterns on one chart, --jobs $jobs:"
t=$(fastest "$pattern" --components batch.csv --jobs "$jobs" -o data.csv)
echo "  sonabrik-pattern CSV: $t ($(stat -c %s data.csv) bytes)"
for ext in svg png pdf; do
  t=$(fastest "$pattern" --components batch.csv --jobs "$jobs" -o "chart.$ext")
  echo "  sonabrik-pattern $ext: $t; $(describe "chart.$ext")"
done
head -c 400 chart.svg | grep -o 'width="[0-9]*" height="[0-9]*"' | head -1 | sed 's/^/  SVG size: /'
for ext in svg png pdf; do
  t=$(fastest "$plot" data.csv -o "plot.$ext")
  echo "  sonabrik-plot $ext from the CSV: $t; $(describe "plot.$ext")"
done
