#!/usr/bin/env bash
# Rewrites the tree's C++ files in place to the house style (.clang-format at the top of the tree).
# Run it from a clean checkout and commit the result on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
# Twice: clang-format 14 settles some macros with continued lines only on a second pass.
for pass in 1 2; do
  scripts/cxx-sources.sh | xargs -r -P "$(nproc)" -n 16 clang-format -i --style=file
done
