#!/usr/bin/env bash
# Prints the tree's own C++ files, one a line: the files git tracks, so build folders, generated
# headers (written into build/) and installed packages (node_modules/) never appear; templates that
# CMake fills in (*.in) are left out too.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' | grep -v -E '(^|/)(third_party|node_modules)/'
