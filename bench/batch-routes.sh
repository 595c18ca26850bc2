#!/usr/bin/env bash
# Times one batch of 100 000 stimuli on each route of a large batch, every
# route writing the same CSV (checked byte for byte against the one run):
#   - one run of sonabrik-pattern, --jobs 1 and --jobs P,
#   - examples/batch/run-parallel, P parts on GNU parallel,
#   - examples/batch/slurm-batch, 40 parts and the merge on a one-node SLURM
#     cluster of this machine (started before the batch is made, so its
#     start is not counted; needs root, slurm-wlm and munge), from the
#     submission until no job is left,
#   - examples/batch/dask_sweep.py on a local cluster of P worker processes
#     (its start counted), chunks of 1000 stimuli (needs python3-distributed
#     and the build's Python module), and the same writing the levels alone
#     as a NumPy array (--format npy, not compared).
# P is the number of cores (nproc).  The batch: pairs of tones, f and f + d
# Hz, both at L dB, for 50 frequencies f, 40 spacings d and 50 levels L.
#
#   bench/batch-routes.sh BUILD_DIR [ROUTE...]
#
# ROUTE is one of one, jobs, parallel, slurm, dask, dask-npy (default all).  A route
# whose programs are missing is skipped with a note.  The figures are
# wall-clock times of one run each, in seconds; the load average is
# printed before and after.
set -euo pipefail
src=$(cd "$(dirname -- "$0")/.." && pwd)
build=$(realpath "${1:?usage: batch-routes.sh BUILD_DIR [ROUTE...]}")
shift
routes=("$@")
[ ${#routes[@]} -gt 0 ] || routes=(one jobs parallel slurm dask dask-npy)
pattern=$build/sonabrik-pattern
[ -x "$pattern" ] || {
  echo "batch-routes.sh: no sonabrik-pattern in $build" >&2
  exit 1
}
export SONABRIK_PATTERN=$pattern
cores=$(nproc)

work=$(mktemp -d)
cluster_up=0
. "$src/tests/support/slurm-one-node.sh"
finish() {
  [ ! -d "$work/cluster" ] || one_node_stop "$work/cluster"
  rm -rf -- "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$work"

awk 'BEGIN {
  print "stimulus,frequency_hz,level_db"
  for (i = 0; i < 50; i++)
    for (j = 0; j < 40; j++)
      for (k = 0; k < 50; k++) {
        f = 200 + 150 * i; d = 5 + 10 * j; L = 20 + k
        name = sprintf("f%d-d%d-L%d", f, d, L)
        printf "%s,%d,%d\n%s,%d,%d\n", name, f, L, name, f + d, L
      }
}' >big.csv

now() { date +%s.%N; }
report() { # ROUTE START
  awk -v what="$1" -v start="$2" -v end="$(now)" 'BEGIN { printf "%-44s %8.2f s\n", what, end - start }'
}
check() { # FILE
  cmp -s one.csv "$1" || {
    echo "batch-routes.sh: $1 is not the one run's bytes" >&2
    exit 1
  }
  rm -f -- "$1"
}

# The cluster starts before anything is timed, so that its own start
# (slurmctld schedules nothing in its first seconds) is not counted.
case " ${routes[*]} " in *" slurm "*)
  if ! one_node_missing >/dev/null && [ "$(id -u)" -eq 0 ]; then
    cluster_up=1
    one_node_start "$work/cluster" || cluster_up=0
  fi
  ;;
esac

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $cores cores"
"$pattern" --components big.csv --jobs "$cores" -o one.csv
echo "batch: $(($(wc -l <big.csv) - 1)) rows, 100000 stimuli; output $(wc -l <one.csv) lines, $(($(stat -c %s one.csv) / 1000000)) MB"

for route in "${routes[@]}"; do
  case $route in
  one)
    t=$(now)
    "$pattern" --components big.csv -o out.csv
    report "sonabrik-pattern --jobs 1" "$t"
    check out.csv
    ;;
  jobs)
    t=$(now)
    "$pattern" --components big.csv --jobs "$cores" -o out.csv
    report "sonabrik-pattern --jobs $cores" "$t"
    check out.csv
    ;;
  parallel)
    if ! command -v parallel >/dev/null; then
      echo "parallel: GNU parallel is not installed; skipped"
      continue
    fi
    t=$(now)
    HOME=$work "$src/examples/batch/run-parallel" --parts "$cores" --components big.csv -o out.csv
    report "run-parallel --parts $cores (GNU parallel)" "$t"
    check out.csv
    ;;
  slurm)
    if missing=$(one_node_missing) || [ "$(id -u)" -ne 0 ]; then
      echo "slurm: ${missing:-root} missing; skipped"
      continue
    fi
    if [ "$cluster_up" -eq 0 ]; then
      echo "slurm: the cluster did not start; skipped"
      continue
    fi
    t=$(now)
    said=$("$src/examples/batch/slurm-batch" --parts 40 --components big.csv -o out.csv)
    [[ $said =~ array\ job\ ([0-9]+).*merge\ job\ ([0-9]+) ]]
    while [ -n "$(squeue -h -j "${BASH_REMATCH[1]},${BASH_REMATCH[2]}" -o %i)" ]; do sleep 0.05; done
    report "slurm-batch --parts 40 (one-node SLURM)" "$t"
    check out.csv
    ;;
  dask)
    if ! /usr/bin/python3 -c 'import distributed' 2>/dev/null || [ ! -d "$build/python/sonabrik" ]; then
      echo "dask: python3-distributed or the build's Python module missing; skipped"
      continue
    fi
    t=$(now)
    PYTHONPATH=$build/python /usr/bin/python3 "$src/examples/batch/dask_sweep.py" \
      --workers "$cores" --chunk 1000 big.csv out.csv
    report "dask_sweep.py --workers $cores (local dask)" "$t"
    check out.csv
    ;;
  dask-npy)
    if ! /usr/bin/python3 -c 'import distributed' 2>/dev/null || [ ! -d "$build/python/sonabrik" ]; then
      echo "dask-npy: python3-distributed or the build's Python module missing; skipped"
      continue
    fi
    t=$(now)
    PYTHONPATH=$build/python /usr/bin/python3 "$src/examples/batch/dask_sweep.py" \
      --workers "$cores" --chunk 1000 --format npy big.csv out.npy
    report "dask_sweep.py --workers $cores --format npy" "$t"
    rm -f out.npy
    ;;
  *)
    echo "batch-routes.sh: no route '$route' (one, jobs, parallel, slurm, dask, dask-npy)" >&2
    exit 2
    ;;
  esac
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
