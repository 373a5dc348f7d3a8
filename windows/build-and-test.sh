#!/bin/sh
# Cross-builds Lumivane for 64-bit Windows, runs the Windows tests under Wine and packages the
# module. First builds, for this machine, the tools the cross build runs: the PiPL generator and
# the renderer of the Linux reference frames.
#   windows/build-and-test.sh [build dir]      (default: build/win; native tools in <build dir>-native)
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/win}
case "$build_dir" in /*) ;; *) build_dir=$(pwd)/$build_dir ;; esac
native_dir=$build_dir-native
jobs=$(nproc 2>/dev/null || echo 4)

echo "== native tools ($native_dir)"
cmake -S "$source_dir" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMIVANE_BUILD_CLI=OFF -DLUMIVANE_BUILD_BENCH=OFF -DLUMIVANE_BUILD_TESTS=ON
cmake --build "$native_dir" --target lumivane_pipl_generator lumivane_frame_set

echo "== Windows cross build ($build_dir)"
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DLUMIVANE_BUILD_CLI=OFF -DLUMIVANE_BUILD_BENCH=OFF -DLUMIVANE_BUILD_TESTS=ON \
  -DLUMIVANE_NATIVE_TOOLS_DIR="$native_dir" \
  -DLUMIVANE_PIPL_GENERATOR="$native_dir/resources/lumivane_pipl_generator"
cmake --build "$build_dir"

echo "== Windows tests under Wine"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

echo "== package"
cmake --build "$build_dir" --target package
