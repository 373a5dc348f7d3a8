#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and renders the built-in test card
# with the effect's defaults to rays.png (extra arguments go to `lumivane render`).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lumivane
build/release/cli/lumivane render -o rays.png "$@"
echo "wrote rays.png"
