# shellcheck shell=bash
# A one-node SLURM cluster of this machine in a folder of its own, for the
# scheduler test and the batch benchmark; sourced by bash.  Debian's
# slurm-wlm and munge, as root, no systemd, no cgroup plugins, no
# accounting; its own munge key and socket, its own TCP ports (free ones,
# picked at random) and every state, spool, pid and log file in the folder,
# so that it meets no other cluster on this machine.
#
#   one_node_missing             the first program of the cluster not
#                                installed (none: status 1, nothing printed)
#   one_node_start DIR           starts munged, slurmctld and slurmd in DIR
#                                (empty or new), waits (at most 20 s) for the
#                                node to be idle, exports SLURM_CONF; status
#                                1 and a message if it cannot
#   one_node_stop DIR            cancels the jobs still there and waits for
#                                them (at most 15 s), stops the daemons by
#                                the pids in their pid files, kills what a
#                                job left behind
#   one_node_logs DIR            the last lines of each daemon's log, to
#                                standard error
#
# The node is `hostname -s` with `nproc` CPUs, in one default partition.

PATH=$PATH:/usr/sbin

one_node_missing() {
  local program
  for program in munged munge unmunge slurmctld slurmd sbatch squeue sinfo scancel scontrol; do
    command -v "$program" >/dev/null || {
      echo "$program"
      return 0
    }
  done
  return 1
}

# A TCP port no socket of this machine has as its own (IPv4 or IPv6),
# other than those in $_one_node_taken.
_one_node_port() {
  local port i
  for ((i = 0; i < 200; i++)); do
    port=$((20000 + RANDOM % 30000))
    case " $_one_node_taken " in *" $port "*) continue ;; esac
    if ! awk -v want="$(printf '%04X' "$port")" '
      FNR > 1 { n = split($2, local_address, ":"); if (local_address[n] == want) found = 1 }
      END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      _one_node_taken+=" $port"
      echo "$port"
      return 0
    fi
  done
  echo "one-node cluster: no free TCP port found" >&2
  return 1
}

one_node_start() {
  local dir=$1 socket node ctld_port slurmd_port user state i
  mkdir -p "$dir"/{munge,run,log,state,spool}
  chmod 711 "$dir/munge"
  export SLURM_CONF=$dir/slurm.conf

  # munge: a key of its own, 1024 random bytes readable by its owner alone.
  head -c 1024 /dev/urandom >"$dir/munge/key"
  chmod 400 "$dir/munge/key"
  socket=$dir/munge/socket
  munged --force --key-file="$dir/munge/key" --socket="$socket" \
    --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/seed" || {
    echo "one-node cluster: munged did not start" >&2
    return 1
  }
  munge -n -S "$socket" | unmunge -S "$socket" >/dev/null || {
    echo "one-node cluster: munged does not answer on $socket" >&2
    return 1
  }

  node=$(hostname -s)
  _one_node_taken=""
  ctld_port=$(_one_node_port) || return 1
  slurmd_port=$(_one_node_port) || return 1
  user=$(id -un)
  # The scheduler starts a job as soon as it can (no batching delay), so
  # that the merge job follows its array at once.
  cat >"$SLURM_CONF" <<EOF
ClusterName=sonabrik-one-node
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
MinJobAge=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  slurmctld -f "$SLURM_CONF" || {
    echo "one-node cluster: slurmctld did not start" >&2
    return 1
  }
  slurmd -f "$SLURM_CONF" || {
    echo "one-node cluster: slurmd did not start" >&2
    return 1
  }
  state=""
  for ((i = 0; i < 200; i++)); do
    state=$(sinfo -h -n "$node" -o %t 2>/dev/null || true)
    [ "$state" != idle ] || return 0
    sleep 0.1
  done
  echo "one-node cluster: the node $node is not idle after 20 s (sinfo: '$state')" >&2
  return 1
}

# The live pid in pid file $1, if any.
_one_node_pid() {
  local pid
  [ -s "$1" ] || return 0
  pid=$(cat "$1")
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  return 0
}

# Stops the daemons of the pid files together: SIGTERM, at most 10 s, then
# SIGKILL.
_one_node_end() {
  local pids=() pid i file
  for file in "$@"; do
    pid=$(_one_node_pid "$file")
    [ -z "$pid" ] || pids+=("$pid")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    kill -0 "${pids[@]}" 2>/dev/null || return 0 # true while one is there
    sleep 0.1
  done
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      echo "one-node cluster: pid $pid did not end on SIGTERM; killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

one_node_stop() {
  local dir=$1 i p f env left=()
  # Jobs still there are cancelled and waited for while slurmctld is there
  # to hear that they ended.
  if [ -n "$(_one_node_pid "$dir/run/slurmctld.pid")" ]; then
    timeout 5 scancel --quiet "--user=$(id -un)" 2>/dev/null || true
    for ((i = 0; i < 150; i++)); do
      [ -n "$(timeout 5 squeue -h -o %i 2>/dev/null)" ] || break
      sleep 0.1
    done
  fi
  # slurmd and slurmctld together, then munged, which they talk to.
  _one_node_end "$dir/run/slurmd.pid" "$dir/run/slurmctld.pid"
  _one_node_end "$dir/run/munged.pid"
  # What a job left if slurmd went first: a slurmstepd with a file open in
  # the cluster's folder, a process of a job (SLURM_JOB_ID in its
  # environment) of this cluster.
  for p in /proc/[0-9]*; do
    if [ "$(cat "$p/comm" 2>/dev/null)" = slurmstepd ]; then
      for f in "$p"/fd/*; do
        case $(readlink "$f" 2>/dev/null) in "$dir"/*)
          left+=("${p#/proc/}")
          break
          ;;
        esac
      done
    elif env=$(tr '\0' '\n' 2>/dev/null <"$p/environ") &&
      [[ $'\n'$env$'\n' == *$'\n'"SLURM_CONF=$dir/slurm.conf"$'\n'* && $'\n'$env == *$'\n'SLURM_JOB_ID=* ]]; then
      left+=("${p#/proc/}")
    fi
  done
  if [ ${#left[@]} -gt 0 ]; then
    echo "one-node cluster: processes of jobs left running: ${left[*]}; killed" >&2
    kill -KILL "${left[@]}" 2>/dev/null || true
  fi
}

one_node_logs() {
  local f
  for f in "$1"/log/*; do
    [ -s "$f" ] || continue
    echo "--- $f (last lines)" >&2
    tail -n 30 "$f" >&2
  done
}
