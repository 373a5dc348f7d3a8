#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: release, then address+undefined
# sanitizers, then thread sanitizer; then the Windows module under Wine and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export LUMIVANE_WERROR=ON  # every build configured below treats warnings as errors

scripts/install-deps.sh

# Each stage says how long it took, for the CI time budget.
stage_started=0
begin_stage() { echo "=== $1 ==="; stage_started=${SECONDS}; stage_name=$1; }
end_stage() { echo "=== ${stage_name}: $((SECONDS - stage_started)) s ==="; }

# The style check (scripts/check-style.sh): formatting and clang-tidy; LUMIVANE_STYLE_CHECK=0 skips it
# for a quick local run.
if [[ "${LUMIVANE_STYLE_CHECK:-1}" == 1 ]]; then
  begin_stage style
  cmake --preset release >/dev/null  # clang-tidy reads its compile_commands.json
  scripts/check-style.sh build/release
  end_stage
fi

for preset in release asan tsan scalar; do  # scalar: the kernel, sampler and host tests on the non-SSE2 code
  begin_stage "${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
  end_stage
done

# The Windows build takes its native tools (the PiPL generator, the reference-frame renderer) from
# the release build above rather than building the same sources a second time.
export LUMIVANE_NATIVE_TOOLS_DIR="${PWD}/build/release"
for extra in windows/build-and-test.sh fuzz/run-bounded.sh; do
  if [[ -x "${extra}" ]]; then
    begin_stage "${extra}"
    "${extra}"
    end_stage
  fi
done
