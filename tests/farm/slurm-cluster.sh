# shellcheck shell=bash
# A one-node Slurm cluster on this machine for the farm tests, sourced by them.
#
#   slurm_cluster_start ROOT   generates a configuration under ROOT, starts munged, slurmctld and slurmd
#                              with free ports and waits for the node to be idle; exports SLURM_CONF.
#                              Returns 77 (the tests' skip code) with the reason on stderr when the
#                              cluster cannot run here.
#   slurm_cluster_stop         cancels every job of the cluster, then stops exactly the processes this
#                              shell started, by process id. Safe to call twice; the start installs it
#                              as the EXIT trap, so a failing test leaves nothing running either.
#
# Everything lives under ROOT (configuration, munge key and socket, state, logs; the spool folder under /tmp), and the ports
# are picked at start, so two runs side by side do not meet.

readonly SLURM_CLUSTER_NODE=lumivane-node
SLURM_CLUSTER_PIDS=()
SLURM_CLUSTER_ROOT=
# The step daemons' sockets live in the spool folder, and a Unix socket's path holds at most 108
# bytes: a build tree deep enough (/work/<worktree>/build/release/tests/farm/<case>/...) ran past it
# and every job stayed pending. The spool folder is a short one of its own under /tmp.
SLURM_CLUSTER_SPOOL=

cluster_log() { echo "slurm-cluster: $*" >&2; }

# Polls COMMAND every $poll_interval seconds (default 0.2) until it succeeds or SECONDS pass.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep "${poll_interval:-0.2}"
  done
}

# TCP ports in use on this machine in any state, from the kernel's tables (no tools needed).
ports_in_use() {
  local table
  for table in /proc/net/tcp /proc/net/tcp6; do
    [[ -r $table ]] || continue
    local slot address rest
    while read -r slot address rest; do
      [[ $slot == *: ]] && echo $((16#${address##*:}))
    done <"$table"
  done
}

# Two distinct ports in 20000-59999 that nothing uses right now.
pick_free_ports() {
  local used picked=() port
  used=" $(ports_in_use | tr '\n' ' ') "
  while ((${#picked[@]} < 2)); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [[ $used == *" $port "* || " ${picked[*]} " == *" $port "* ]] || picked+=("$port")
  done
  echo "${picked[@]}"
}

process_alive() { kill -0 "$1" 2>/dev/null; }

# Stops one process by id: TERM, up to 10 s, then KILL.
stop_process() {
  local pid=$1
  process_alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null
  wait_for 10 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

write_slurm_conf() {
  local root=$1 controller_port=$2 node_port=$3
  : >"$root/plugstack.conf"
  cat >"$root/slurm.conf" <<EOF
ClusterName=lumivane$$
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
# A requeued task may start again once its previous credential expired: seconds, not minutes.
AuthInfo=socket=$root/munge/munge.socket,cred_expire=5
StateSaveLocation=$root/state
SlurmdSpoolDir=$SLURM_CLUSTER_SPOOL
SlurmctldPidFile=$root/run/slurmctld.pid
SlurmdPidFile=$root/run/slurmd.pid
SlurmctldLogFile=$root/log/slurmctld.log
SlurmdLogFile=$root/log/slurmd.log
PlugStackConfig=$root/plugstack.conf
# No cgroups in a container: processes tracked through their parents, tasks not bound.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
# Pending work (a requeued task, a job whose dependency just cleared) looked at every second.
SchedulerParameters=sched_interval=1,bf_interval=1
ReturnToService=2
# Finished jobs stay visible to scontrol for the test's checks; cancelled ones die quickly.
MinJobAge=600
KillWait=3
InactiveLimit=0
NodeName=$SLURM_CLUSTER_NODE NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=$SLURM_CLUSTER_NODE Default=YES MaxTime=INFINITE State=UP
EOF
}

# Starts a daemon in the foreground of a background job, its own output in the cluster's log folder.
start_in_background() {
  local name=$1
  shift
  "$@" >"$SLURM_CLUSTER_ROOT/log/$name.out" 2>&1 &
  SLURM_CLUSTER_PIDS+=("$!")
}

# Succeeds when CHECK does, or once process PID has ended (waiting longer would not help).
answers_or_ended() {
  local pid=$1
  shift
  "$@" || ! process_alive "$pid"
}

# Waits up to SECONDS for CHECK to succeed while the daemon started last still runs.
wait_for_daemon() {
  local seconds=$1 pid=${SLURM_CLUSTER_PIDS[-1]}
  shift
  wait_for "$seconds" answers_or_ended "$pid" "$@" && process_alive "$pid" && "$@" >/dev/null 2>&1
}

munge_works() { munge -n -S "$SLURM_CLUSTER_ROOT/munge/munge.socket" | unmunge -S "$SLURM_CLUSTER_ROOT/munge/munge.socket"; }
controller_up() { scontrol ping | grep -q 'is UP'; }
node_idle() { [[ $(sinfo -h -n "$SLURM_CLUSTER_NODE" -o %T) == idle ]]; }

# Prints why the cluster did not come up, with the end of each daemon's log.
explain_start_failure() {
  cluster_log "$1"
  local log
  for log in "$SLURM_CLUSTER_ROOT"/log/*.out; do
    [[ -s $log ]] || continue
    cluster_log "--- last lines of $log"
    tail -n 15 "$log" >&2
  done
}

# One attempt with fresh ports; returns 1 when a daemon did not come up.
start_daemons() {
  local root=$SLURM_CLUSTER_ROOT ports
  read -r -a ports <<<"$(pick_free_ports)"
  write_slurm_conf "$root" "${ports[0]}" "${ports[1]}"
  export SLURM_CONF=$root/slurm.conf

  start_in_background munged munged --foreground --force --socket="$root/munge/munge.socket" \
    --key-file="$root/munge/munge.key" --pid-file="$root/run/munged.pid" \
    --log-file="$root/log/munged.log" --seed-file="$root/munge/munged.seed"
  wait_for_daemon 10 munge_works || { explain_start_failure "munged did not answer within 10 s, or ended"; return 1; }

  start_in_background slurmctld slurmctld -D -f "$SLURM_CONF"
  wait_for_daemon 20 controller_up || { explain_start_failure "slurmctld did not answer within 20 s, or ended"; return 1; }

  start_in_background slurmd slurmd -D -f "$SLURM_CONF" -N "$SLURM_CLUSTER_NODE"
  wait_for_daemon 30 node_idle || { explain_start_failure "node $SLURM_CLUSTER_NODE not idle within 30 s, or slurmd ended"; return 1; }
  cluster_log "up: controller port ${ports[0]}, node port ${ports[1]}, configuration $SLURM_CONF"
}

slurm_cluster_start() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: a Slurm node runs its daemons as root; this test runs as $(id -un)" >&2
    return 77
  fi
  local daemon
  for daemon in munged munge unmunge slurmctld slurmd sbatch scontrol squeue sinfo scancel; do
    if ! command -v "$daemon" >/dev/null; then
      echo "skipped: '$daemon' is not installed (Debian packages munge and slurm-wlm)" >&2
      return 77
    fi
  done
  SLURM_CLUSTER_ROOT=$1
  rm -rf "$SLURM_CLUSTER_ROOT"
  mkdir -p "$SLURM_CLUSTER_ROOT"/{munge,state,run,log}
  SLURM_CLUSTER_SPOOL=$(mktemp -d /tmp/lumivane-slurmd.XXXXXX)
  trap slurm_cluster_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # A key of this cluster's own; munged insists that only its owner can read it.
  (umask 077 && head -c 1024 /dev/urandom >"$SLURM_CLUSTER_ROOT/munge/munge.key")

  local _
  for _ in 1 2 3; do
    start_daemons && return 0
    stop_daemons
  done
  echo "skipped: the Slurm daemons could not start on this machine (logs in $SLURM_CLUSTER_ROOT/log)" >&2
  return 77
}

# Processes of job JOB (default: of every job) on this node, from the step daemons' own sockets under
# this cluster's spool folder.
job_process_ids() { scontrol listpids ${1:+"$1"} 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }'; }

no_jobs_listed() { [[ -z $(squeue -h 2>/dev/null) ]]; }

stop_daemons() {
  # Cancel every job, and wait for their processes to end, before the daemons that track them go.
  if ((${#SLURM_CLUSTER_PIDS[@]} >= 2)) && controller_up 2>/dev/null; then
    local jobs
    mapfile -t jobs < <(squeue -h -o %A 2>/dev/null | sort -u)
    ((${#jobs[@]} > 0)) && scancel "${jobs[@]}" 2>/dev/null
    wait_for 20 no_jobs_listed || cluster_log "jobs still listed after 20 s"
  fi
  local pid
  for pid in $(job_process_ids ""); do
    cluster_log "stopping leftover job process $pid"
    kill -KILL "$pid" 2>/dev/null
  done
  # The daemons, newest first: slurmd, slurmctld, munged.
  local i
  for ((i = ${#SLURM_CLUSTER_PIDS[@]} - 1; i >= 0; --i)); do
    stop_process "${SLURM_CLUSTER_PIDS[i]}"
  done
  SLURM_CLUSTER_PIDS=()
}

slurm_cluster_stop() {
  [[ -n $SLURM_CLUSTER_ROOT ]] || return 0
  stop_daemons
  [[ -n $SLURM_CLUSTER_SPOOL ]] && rm -rf "$SLURM_CLUSTER_SPOOL"
  SLURM_CLUSTER_SPOOL=
}
