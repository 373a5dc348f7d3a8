#!/bin/sh
# Stops the wineserver of the test run and every Windows process in its prefix.
# Usage: stop-prefix.sh WINESERVER   (reads WINEPREFIX from the environment)
set -u
wineserver=$1
[ -d "${WINEPREFIX:?}" ] || exit 0
"$wineserver" -k </dev/null >/dev/null 2>&1 || true
# -k returns once the server has been told; wait until it is gone so nothing outlives the run.
"$wineserver" -w </dev/null >/dev/null 2>&1 || true
echo "wineserver stopped for $WINEPREFIX"
