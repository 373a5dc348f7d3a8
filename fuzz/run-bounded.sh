#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
# Prints executions and coverage per target; exits non-zero when a target finds a crash, a leak
# or undefined behaviour (the reproducer is left in the artifact directory it names).
#
#   fuzz/run-bounded.sh [seconds per target, default 60]
# Environment: BUILD_DIR (default build/fuzz), JOBS (default: number of cores).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build_dir="${BUILD_DIR:-$root/build/fuzz}"
jobs="${JOBS:-$(nproc)}"

# The configure preset `fuzz` holds the settings (clang, the fuzz targets, no tests or benchmarks).
(cd "$root" && cmake --preset fuzz -B "$build_dir" >/dev/null)
cmake --build "$build_dir" --parallel "$jobs" --target lumivane_fuzz_render lumivane_fuzz_cli_parsing

# target  max_len: the render target reads a few hundred bytes of settings and values, then
# layer pixels; the parsers take one line of text.
targets=("render 4096" "cli_parsing 256")

# The targets run side by side, each on one core for its full time (libFuzzer runs one process),
# when there are cores for them; their reports follow in the order above once all have finished.
run_target() {
  local name=$1 max_len=$2
  local binary="$build_dir/fuzz/lumivane_fuzz_$name"
  local seeds="$root/fuzz/corpus/$name"
  local work="$build_dir/fuzz-work/$name"
  local artifacts="$build_dir/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  # New inputs go to the work directory; the seed corpus in the tree stays as committed.
  "$binary" "$work" "$seeds" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 >"$build_dir/fuzz-work/$name.log" 2>&1
}

report_target() {
  local name=$1 rc=$2
  local log="$build_dir/fuzz-work/$name.log"
  echo "== $name: ${seconds}s, max_len ${max_lens[$name]}"
  grep -E '^#[0-9]+.*(DONE|INITED)' "$log" | tail -n 2 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  if [[ $rc -ne 0 ]]; then
    echo "!! $name: finding (exit $rc); reproduce with: $build_dir/fuzz/lumivane_fuzz_$name <artifact>"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 20 || true
  fi
}

declare -A max_lens pids codes
names=()
for entry in "${targets[@]}"; do
  read -r name max_len <<<"$entry"
  names+=("$name")
  max_lens[$name]=$max_len
done

status=0
next=0
while ((next < ${#names[@]})); do
  # A batch of as many targets as there are cores, each started in the background.
  batch=()
  while ((next < ${#names[@]} && ${#batch[@]} < jobs)); do
    name=${names[next]}
    next=$((next + 1))
    run_target "$name" "${max_lens[$name]}" &
    pids[$name]=$!
    batch+=("$name")
  done
  for name in "${batch[@]}"; do
    set +e
    wait "${pids[$name]}"
    codes[$name]=$?
    set -e
  done
done
for name in "${names[@]}"; do
  report_target "$name" "${codes[$name]}"
  [[ ${codes[$name]} -eq 0 ]] || status=1
done
exit $status
