#!/usr/bin/env bash
# Runs the preview page's browser test (or, with --bench, its latency benchmark) in the system's
# headless Chromium through puppeteer-core, installed from the pinned lock file with `npm ci`.
# Usage: run-browser-test.sh LUMIVANE WORK_DIR [--bench [--window WxH]]
# Exits 77 (skipped, with the reason) when Node.js, npm or Chromium is not there.
set -euo pipefail
lumivane=$(realpath "$1")
work=$(realpath -m "$2")
shift 2
here="$(cd "$(dirname "$0")" && pwd)"

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done
chromium=${CHROMIUM:-/usr/bin/chromium}
[[ -x "$chromium" ]] || { echo "skipped: no Chromium at $chromium (Debian package chromium)"; exit 77; }

mkdir -p "$work"
# Install only when the lock file changed since the last install.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -d "$work/node_modules/puppeteer-core" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  if ! (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
    echo "skipped: npm ci could not install puppeteer-core from the lock file (no registry?)"
    rm -f "$work/package-lock.json"
    exit 77
  fi
fi
cp "$here/preview.test.mjs" "$work/"
cd "$work"
CHROMIUM="$chromium" exec node preview.test.mjs --lumivane "$lumivane" --artifacts "$work/artifacts" "$@"
