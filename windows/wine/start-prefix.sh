#!/bin/sh
# Prepares the Wine prefix of the test run and leaves one wineserver running for the tests.
# Usage: start-prefix.sh WINESERVER WINE64
# Reads WINEPREFIX and TMPDIR (absolute paths inside the build tree) from the environment.
set -eu
wineserver=$1
wine64=$2

case "${WINEPREFIX:-}" in
  /*) ;;
  *) echo "start-prefix: WINEPREFIX must be an absolute path, got '${WINEPREFIX:-}'" >&2; exit 1 ;;
esac
case "${TMPDIR:-}" in
  /*) ;;
  *) echo "start-prefix: TMPDIR must be an absolute path, got '${TMPDIR:-}'" >&2; exit 1 ;;
esac
mkdir -p "$WINEPREFIX" "$TMPDIR"
if [ ! -O "$WINEPREFIX" ]; then
  echo "start-prefix: $WINEPREFIX is not owned by $(id -un); Wine refuses such a prefix" >&2
  exit 1
fi

log_dir=$(dirname "$WINEPREFIX")
# The server must not hold this test's output streams open, or ctest would wait for it.
"$wineserver" -p60 </dev/null >"$log_dir/wineserver.log" 2>&1
if ! "$wine64" wineboot.exe -i </dev/null >"$log_dir/wineboot.log" 2>&1; then
  echo "start-prefix: wineboot failed; see $log_dir/wineboot.log" >&2
  cat "$log_dir/wineboot.log" >&2
  exit 1
fi
echo "Wine prefix ready: $WINEPREFIX"
