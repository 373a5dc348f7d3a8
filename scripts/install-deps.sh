#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need (skips what is present).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenimageio-dev openimageio-tools libtbb-dev libcli11-dev
  libopencv-dev
  zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64
  clang libclang-rt-14-dev clang-format clang-tidy
  libcpp-httplib-dev nlohmann-json3-dev chromium nodejs
  slurm-wlm munge
  python3-dev pybind11-dev python3-numpy python3-pytest python3-openimageio
)
# npm (for the preview's browser test): Debian's package, unless a Node.js build that bundles its own
# npm is already installed.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
