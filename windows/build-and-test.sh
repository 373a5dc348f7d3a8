#!/bin/sh
# Cross-builds Lumivane for 64-bit Windows, runs the Windows tests under Wine and packages the
# module. First builds, for this machine, the tools the cross build runs: the PiPL generator and
# the renderer of the Linux reference frames. The configure presets `windows-tools` and `windows`
# hold the settings; this script only moves their build folders when given one.
#   windows/build-and-test.sh [build dir]      (default: build/windows; native tools in <build dir>-tools)
# With LUMIVANE_NATIVE_TOOLS_DIR naming a configured native release build (scripts/run-tests.sh
# gives its build/release), the tools come from there instead of a build of their own.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/windows}
case "$build_dir" in /*) ;; *) build_dir=$(pwd)/$build_dir ;; esac
native_dir=${LUMIVANE_NATIVE_TOOLS_DIR:-$build_dir-tools}
jobs=$(nproc 2>/dev/null || echo 4)
cd "$source_dir"

echo "== native tools ($native_dir)"
if [ -z "${LUMIVANE_NATIVE_TOOLS_DIR:-}" ]; then
  cmake --preset windows-tools -B "$native_dir"
fi
cmake --build "$native_dir" --target lumivane_pipl_generator lumivane_frame_set

echo "== Windows cross build ($build_dir)"
cmake --preset windows -B "$build_dir" \
  -DLUMIVANE_NATIVE_TOOLS_DIR="$native_dir" \
  -DLUMIVANE_PIPL_GENERATOR="$native_dir/resources/lumivane_pipl_generator"
cmake --build "$build_dir"

echo "== Windows tests under Wine"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

echo "== package"
cmake --build "$build_dir" --target package
