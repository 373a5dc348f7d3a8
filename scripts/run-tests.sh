#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: release, then address+undefined
# sanitizers, then thread sanitizer; then the Windows module under Wine and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export LUMIVANE_WERROR=ON  # every build configured below treats warnings as errors

scripts/install-deps.sh

for preset in release asan tsan scalar; do  # scalar: the kernel, sampler and host tests on the non-SSE2 code
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done

for extra in windows/build-and-test.sh fuzz/run-bounded.sh; do
  if [[ -x "${extra}" ]]; then
    echo "=== ${extra} ==="
    "${extra}"
  fi
done
