#!/usr/bin/env bash
# One task of a shot rendered as a Slurm job array (submitted by lumivane-submit):
#
#   sbatch --array=0-K lumivane-array.sbatch FIRST-LAST CHUNK [lumivane render arguments ...]
#
# Task i renders frames FIRST + i*CHUNK ... (CHUNK frames, fewer in the last task) with the arguments
# as given plus --frames and --skip-existing, so a task that runs again (requeued after a node
# failure, a preemption or `scontrol requeue`) renders only the frames still missing. The command
# writes each frame under a temporary name and renames it when complete, so a killed task leaves
# no partial frame.
#
# The task's exit code is the command's (see `lumivane render --help`):
#   4 (a failed write) asks Slurm to run the task again, at most LUMIVANE_WRITE_RETRIES times
#     (default 2), on whichever node is free then;
#   2 (bad arguments), 3 (bad input), 5 (effect error) and 1 (internal error) would fail again the
#     same way: the task turns its own requeue off, so no automatic requeue runs it again.
#SBATCH --requeue
#SBATCH --open-mode=append
set -uo pipefail

range=${1:?usage: lumivane-array.sbatch FIRST-LAST CHUNK [render arguments]}
chunk=${2:?usage: lumivane-array.sbatch FIRST-LAST CHUNK [render arguments]}
shift 2
task=${SLURM_ARRAY_TASK_ID:?lumivane-array.sbatch runs as a task of a Slurm job array}
first=$((${range%-*} + task * chunk))
last=$((first + chunk - 1))
((last > ${range#*-})) && last=${range#*-}
restarts=${SLURM_RESTART_COUNT:-0}
retries=${LUMIVANE_WRITE_RETRIES:-2}

# This task alone: the plain job id of an array's last task also names the whole array.
this_task=${SLURM_ARRAY_JOB_ID}_${task}
say() { echo "lumivane-array: $*" >&2; }

say "task ${this_task} (job ${SLURM_JOB_ID}): frames ${first}-${last}, run $((restarts + 1))" \
    "on $(hostname -s) at $(date -u +%FT%TZ)"
"${LUMIVANE:-lumivane}" render "$@" --frames "${first}-${last}" --skip-existing
status=$?

case ${status} in
  0)
    say "task ${this_task}: frames ${first}-${last} done" ;;
  4)
    if ((restarts < retries)); then
      say "task ${this_task}: a frame could not be written (exit 4); requeued, run $((restarts + 2)) of $((retries + 1))"
      scontrol requeue "${this_task}" && exit 0
      say "task ${this_task}: requeue refused; failing"
    else
      say "task ${this_task}: a frame could not be written (exit 4) in $((restarts + 1)) runs; giving up"
    fi ;;
  1 | 2 | 3 | 5)
    say "task ${this_task}: failed with exit ${status}, which running again would not change; not requeued"
    scontrol update JobId="${this_task}" Requeue=0 >/dev/null 2>&1 ||
      say "task ${this_task}: could not turn off requeueing (the cluster may still requeue it)" ;;
  *)
    say "task ${this_task}: ended with exit ${status}" ;;
esac
exit "${status}"
