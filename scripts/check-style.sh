#!/usr/bin/env bash
# The style check: every C++ file of the tree as clang-format writes it (.clang-format), and
# clang-tidy (.clang-tidy) clean over the effect and the standalone host, their headers included.
#   scripts/check-style.sh [BUILD_DIR]   BUILD_DIR holds compile_commands.json (default build/release,
#                                        configured with the release preset when missing)
# Fails, listing what differs or what clang-tidy found; fix with scripts/format.sh and by hand.
#
# Why those clang-tidy files: the effect (host/, params/, render/, kernels/, resources/) and the
# standalone host (standalone/) are where the arithmetic and the host's rules live, and they take
# about 105 s of one core together (under a minute on two). The command (cli/, python/) includes the
# image, video and HTTP libraries' headers, whose parse costs about 12 s to 50 s of a core per file
# (670 s for cli/ alone), beyond what a CI check may take; tests, benchmarks and fuzz targets follow
# googletest's and the benchmark library's macros, which the checks flag throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
jobs=$(nproc)

for tool in clang-format clang-tidy; do
  command -v "${tool}" >/dev/null || { echo "check-style.sh: ${tool} is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

echo "--- clang-format"
if ! scripts/cxx-sources.sh | xargs -r -P "${jobs}" -n 16 clang-format --dry-run --Werror --style=file; then
  echo "check-style.sh: files above differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi

echo "--- clang-tidy"
if [[ ! -f "${build_dir}/compile_commands.json" ]]; then
  [[ "${build_dir}" == build/release ]] || { echo "check-style.sh: no ${build_dir}/compile_commands.json" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
git ls-files -- 'host/*.cpp' 'params/*.cpp' 'render/*.cpp' 'kernels/*.cpp' 'resources/*.cpp' 'standalone/*.cpp' |
  xargs -r -P "${jobs}" -n 1 bash -c '
    # Only the findings: clang-tidy also counts the warnings it suppressed in library headers.
    # The compile commands are for GCC: clang does not know some of its warning options (-Wno-restrict),
    # and under the -Werror that CI configures with, that alone would fail every file.
    out=$(clang-tidy -p "$0" --quiet --warnings-as-errors="*" --extra-arg=-Wno-unknown-warning-option "$1" 2>&1); status=$?
    grep -v "warnings generated\.$" <<<"${out}" || true
    exit "${status}"' "${build_dir}"
echo "style: clean"
