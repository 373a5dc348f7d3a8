#!/usr/bin/env bash
# The farm scripts on a real one-node Slurm cluster, started for the test and stopped at its end.
#
#   farm-tests.sh CASE LUMIVANE FARM_FOLDER WORK_FOLDER
#
# CASE is one of:
#   shot-matches-single-machine  a 48-frame shot in chunks of 8 equals the single-machine render
#                                byte for byte; every task has its log; the check job passes.
#   requeued-task-completes      one task held mid-chunk, then requeued (Slurm stops it and runs it
#                                again): the shot still completes, equal to the single-machine render,
#                                with no temporary file left and the frames already written kept.
#   bad-argument-fails-at-once   a bad control name fails every task with exit 2 and no retry; the
#                                check job never runs and no frame is written.
#   failed-write-is-retried      writes that fail (exit 4) requeue the task, which succeeds once the
#                                output folder exists; without it, the task gives up after --retries.
#   submit-refuses-bad-arguments mistakes in the submit line fail with exit 2 before anything is
#                                submitted (needs no cluster).
# Exit 0 passed, 1 failed, 77 skipped (not root, or Slurm cannot run here).
set -uo pipefail

case_name=${1:?usage: farm-tests.sh CASE LUMIVANE FARM_FOLDER WORK_FOLDER}
export LUMIVANE=${2:?}
farm=${3:?}
work=${4:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=slurm-cluster.sh
source "${here}/slurm-cluster.sh"

readonly shot_frames=0-47 chunk=8 tasks=6

fail() {
  echo "FAILED: $*" >&2
  local log
  for log in "${work}"/shot/logs/*.log; do
    [[ -f ${log} ]] && { echo "--- ${log}" >&2; tail -n 20 "${log}" >&2; }
  done
  exit 1
}
note() { echo "farm-tests: $*" >&2; }

# The state of one job (an array task as ARRAY_TASK), with its exit code and restarts.
job_field() { scontrol -o show job "$1" 2>/dev/null | grep -o "\b$2=[^ ]*" | head -n 1 | cut -d= -f2; }
job_finished() { [[ $(job_field "$1" JobState) =~ ^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)$ ]]; }
wait_finished() {
  wait_for "$2" job_finished "$1" || fail "job $1 not finished within $2 s (state $(job_field "$1" JobState))"
}

# The plate: 48 frames at 640x360, each different (rays of growing strength turning over the test
# card, rendered by the command itself: quicker than any other tool at hand). The shot: rays from a
# centre sweeping across the plate, motion blurred. Small enough that the test takes seconds.
make_plate() {
  (cd "${work}" && mkdir -p plate && "${LUMIVANE}" render -o plate/plate.####.png --frames "${shot_frames}" --quiet \
    --downsample 3 --set transfer-mode=none --set center=960,540 --set radius=50 --set intensity@0=20 \
    --set intensity@2=200 --set direction@0=0 --set direction@2=90) || fail "the plate could not be rendered"
}
readonly shot_options=(plate/plate.####.png --set 'center@0=200,160' --set 'center@2=440,200' --set radius=60
                       --shutter-angle 180)

render_single_machine() {
  mkdir -p "${work}/single"
  local started=${EPOCHREALTIME}
  (cd "${work}" && "${LUMIVANE}" render "${shot_options[@]}" -o single/rays.####.png --frames "${shot_frames}" --quiet) ||
    fail "the single-machine render failed"
  note "single-machine render of ${shot_frames}: $(elapsed_since "${started}") s"
}

elapsed_since() { awk -v a="$1" -v b="${EPOCHREALTIME}" 'BEGIN { printf "%.1f", b - a }'; }

# Submits the shot from the work folder: submit OUTPUT [SUBMIT OPTIONS] -- [more render options].
# Sets array and check to the two job ids.
submit() {
  local output=$1 submit_options=()
  shift
  while (($# > 0)) && [[ $1 != -- ]]; do
    submit_options+=("$1")
    shift
  done
  shift
  local ids
  ids=$(cd "${work}" && "${farm}/lumivane-submit" --frames "${shot_frames}" --chunk "${chunk}" --parsable \
    "${submit_options[@]}" -- "${shot_options[@]}" -o "${output}" "$@") || fail "lumivane-submit refused the shot"
  read -r array check <<<"${ids}"
  [[ ${array} =~ ^[0-9]+$ && ${check} =~ ^[0-9]+$ ]] || fail "lumivane-submit printed '${ids}', not two job ids"
}
submit_shot() {
  mkdir -p "${work}/shot"
  submit shot/rays.####.png -- "$@"
}

frame_name() { printf 'rays.%04d.png' "$1"; }

expect_shot_equals_single_machine() {
  local frame name
  for ((frame = 0; frame <= 47; ++frame)); do
    name=$(frame_name "${frame}")
    [[ -f ${work}/shot/${name} ]] || fail "frame ${frame} missing from the farm render"
    cmp -s "${work}/single/${name}" "${work}/shot/${name}" || fail "frame ${frame} differs from the single-machine render"
  done
  local extra
  extra=$(find "${work}/shot" -maxdepth 1 -type f ! -name 'rays.00[0-4][0-9].png' -printf '%f ')
  [[ -z ${extra} ]] || fail "files besides the 48 frames in the output folder: ${extra}"
}

# Each task's log has a line for each frame of its chunk and ends in success.
expect_task_logs() {
  local task log frame
  for ((task = 0; task < tasks; ++task)); do
    log=${work}/shot/logs/rays_${array}_${task}.log
    [[ -f ${log} ]] || fail "no log for task ${task} (${log})"
    for ((frame = task * chunk; frame < (task + 1) * chunk; ++frame)); do
      grep -q "^frame ${frame} ([1-8]/8) written shot/$(frame_name "${frame}")\$" "${log}" ||
        fail "task ${task}'s log has no line for frame ${frame}"
    done
    grep -q "frames $((task * chunk))-$((task * chunk + chunk - 1)) done" "${log}" || fail "task ${task}'s log does not end in success"
  done
  grep -q 'every frame present and whole' "${work}/shot/logs/rays-check_${check}.log" ||
    fail "the check job's log does not report the shot whole"
}

case_shot_matches_single_machine() {
  make_plate
  render_single_machine
  local started=${EPOCHREALTIME}
  submit_shot
  wait_finished "${check}" 120
  note "farm render of ${shot_frames} in ${tasks} tasks of ${chunk} frames, check included: $(elapsed_since "${started}") s"
  [[ $(job_field "${check}" JobState) == COMPLETED ]] || fail "the check job ended $(job_field "${check}" JobState)"
  expect_shot_equals_single_machine
  expect_task_logs
}

case_requeued_task_completes() {
  make_plate
  render_single_machine
  # One thread per task: a chunk takes long enough (about a second) to be caught midway.
  submit_shot --threads 1
  local task=${array}_0 first_frame
  first_frame=${work}/shot/$(frame_name 0)
  poll_interval=0.02 wait_for 60 test -f "${first_frame}" || fail "task 0 wrote no frame within 60 s"

  # Hold the task where it is: its first frame written, the rest of its chunk not.
  local pids
  mapfile -t pids < <(job_process_ids "$(job_field "${task}" JobId)")
  ((${#pids[@]} > 0)) || fail "no processes listed for running task ${task}"
  kill -STOP "${pids[@]}"
  local written
  written=$(find "${work}/shot" -maxdepth 1 -name 'rays.000[0-7].png' | wc -l)
  ((written < chunk)) || fail "task 0 finished its chunk before it could be held; make its frames slower"
  note "task ${task} held after ${written} of ${chunk} frames; requeueing it"

  # Slurm continues and terminates the task, then (a few seconds later) runs it again. In between,
  # its chunk has whole frames only: the stopped run removed the temporary file it was writing.
  scontrol requeue "${task}" || fail "scontrol requeue ${task} refused"
  task_stopped() { [[ $(job_field "${task}" JobState) != RUNNING ]] && [[ -z $(job_process_ids "$(job_field "${task}" JobId)") ]]; }
  wait_for 30 task_stopped || fail "task ${task} still running 30 s after its requeue"
  local leftovers
  leftovers=$(find "${work}/shot" -maxdepth 1 -type f -name '.rays.000[0-7].png*' -printf '%f ')
  [[ -z ${leftovers} ]] || fail "the stopped task left ${leftovers}"
  wait_finished "${check}" 120
  [[ $(job_field "${check}" JobState) == COMPLETED ]] || fail "the check job ended $(job_field "${check}" JobState)"
  [[ $(job_field "${task}" Restarts) == 1 ]] || fail "task 0 ran $(job_field "${task}" Restarts) more times, not once"
  local log=${work}/shot/logs/rays_${array}_0.log
  grep -q 'DUE TO JOB REQUEUE' "${log}" || fail "task 0's log does not show the requeue"
  grep -q 'frames 0-7, run 2' "${log}" || fail "task 0's log does not show its second run"
  # The second run kept what the first had written and rendered only the rest.
  local second_run
  second_run=$(sed -n '/frames 0-7, run 2/,$p' "${log}")
  (($(grep -c '^frame [0-7] ([1-8]/8) skipped .*(exists)$' <<<"${second_run}") >= written)) ||
    fail "the second run of task 0 rendered again frames the first had written"
  grep -q '^frame 7 (8/8) written' <<<"${second_run}" || fail "the second run of task 0 did not render the rest of its chunk"
  expect_shot_equals_single_machine
}

case_bad_argument_fails_at_once() {
  make_plate
  submit_shot --set no-such-control=1
  wait_finished "${check}" 60
  local task state code
  for ((task = 0; task < tasks; ++task)); do
    wait_finished "${array}_${task}" 30
    state=$(job_field "${array}_${task}" JobState)
    code=$(job_field "${array}_${task}" ExitCode)
    [[ ${state} == FAILED && ${code} == 2:0 ]] || fail "task ${task} ended ${state} with exit ${code}, not FAILED with 2"
    [[ $(job_field "${array}_${task}" Restarts) == 0 ]] || fail "task ${task} was run again"
    [[ $(job_field "${array}_${task}" Requeue) == 0 ]] || fail "task ${task} left itself open to requeueing"
    grep -q "unknown control 'no-such-control'" "${work}/shot/logs/rays_${array}_${task}.log" ||
      fail "task ${task}'s log does not name the bad control"
  done
  [[ $(job_field "${check}" JobState) == CANCELLED ]] || fail "the check job ended $(job_field "${check}" JobState), not CANCELLED"
  [[ -z $(find "${work}/shot" -maxdepth 1 -type f) ]] || fail "a failed shot wrote files"
}

# Writes fail until the output folder exists: each task requeues itself and succeeds once it does.
# A second shot whose folder never appears gives up after its one retry.
case_failed_write_is_retried() {
  make_plate
  mkdir -p "${work}/shot"
  submit shot/later/rays.####.png --logs shot/logs --retries 2 --
  local retried_array=${array} retried_check=${check}
  submit shot/never/rays.####.png --logs shot/logs --retries 1 --chunk 48 --
  local given_up=${array}_0 given_up_check=${check}

  local task
  all_requeued() {
    for ((task = 0; task < tasks; ++task)); do
      (($(job_field "${retried_array}_${task}" Restarts) >= 1)) || return 1
    done
  }
  wait_for 60 all_requeued || fail "the tasks did not requeue themselves after a failed write"
  mkdir "${work}/shot/later"
  wait_finished "${retried_check}" 120
  [[ $(job_field "${retried_check}" JobState) == COMPLETED ]] ||
    fail "the check job ended $(job_field "${retried_check}" JobState) after the folder appeared"
  for ((task = 0; task < tasks; ++task)); do
    grep -q 'could not be written (exit 4); requeued' "${work}/shot/logs/rays_${retried_array}_${task}.log" ||
      fail "task ${task}'s log does not say why it was requeued"
  done
  [[ $(find "${work}/shot/later" -maxdepth 1 -name 'rays.*.png' | wc -l) == 48 ]] || fail "the retried shot is incomplete"

  wait_finished "${given_up}" 60
  [[ $(job_field "${given_up}" JobState) == FAILED && $(job_field "${given_up}" ExitCode) == 4:0 ]] ||
    fail "the shot without its folder ended $(job_field "${given_up}" JobState) $(job_field "${given_up}" ExitCode), not FAILED with 4"
  [[ $(job_field "${given_up}" Restarts) == 1 ]] || fail "the shot without its folder ran $(job_field "${given_up}" Restarts) more times, not once"
  wait_finished "${given_up_check}" 30
  [[ $(job_field "${given_up_check}" JobState) == CANCELLED ]] || fail "the failed shot's check job was not cancelled"
}

# Mistakes in the submit line are refused with exit 2 and a message naming them, before anything is
# submitted (no cluster needed).
case_submit_refuses_bad_arguments() {
  local cases=(
    "the render arguments follow '--'|--frames 0-47"
    "--frames A-B is needed|-- -o out.####.png"
    "--frames A-B is needed|--frames 1-x -- -o out.####.png"
    "the first frame comes after the last|--frames 9-3 -- -o out.####.png"
    "--chunk takes a whole number|--frames 0-47 --chunk 0 -- -o out.####.png"
    "--retries takes a whole number|--frames 0-47 --retries many -- -o out.####.png"
    "need -o OUTPUT|--frames 0-47 -- plate.####.png"
    "needs a frame pattern|--frames 0-47 -- -o out.png"
    "is set per task|--frames 0-47 -- -o out.####.png --frames 0-9"
    "is set per task|--frames 0-47 -- -o out.####.png --skip-existing"
  )
  local entry expected arguments message status
  for entry in "${cases[@]}"; do
    expected=${entry%%|*}
    read -r -a arguments <<<"${entry#*|}"
    message=$(cd "${work}" && "${farm}/lumivane-submit" "${arguments[@]}" 2>&1)
    status=$?
    [[ ${status} == 2 && ${message} == *"${expected}"* ]] ||
      fail "lumivane-submit ${arguments[*]}: exit ${status}, '${message}' (expected exit 2 and '${expected}')"
  done
  message=$(cd "${work}" && LUMIVANE=/nonexistent/lumivane "${farm}/lumivane-submit" --frames 0-1 -- -o o.#.png 2>&1)
  status=$?
  [[ ${status} == 2 && ${message} == *"no lumivane command"* ]] || fail "a missing command: exit ${status}, '${message}'"
  [[ -z $(find "${work}" -mindepth 1) ]] || fail "a refused submit left files behind"
}

rm -rf "${work}"
mkdir -p "${work}"
if [[ ${case_name} == submit-refuses-bad-arguments ]]; then
  case_submit_refuses_bad_arguments
  echo "PASSED: ${case_name}"
  exit 0
fi
slurm_cluster_start "${work}/cluster" || exit $?
case ${case_name} in
  shot-matches-single-machine) case_shot_matches_single_machine ;;
  requeued-task-completes) case_requeued_task_completes ;;
  bad-argument-fails-at-once) case_bad_argument_fails_at_once ;;
  failed-write-is-retried) case_failed_write_is_retried ;;
  *) fail "unknown case '${case_name}'" ;;
esac
echo "PASSED: ${case_name}"
