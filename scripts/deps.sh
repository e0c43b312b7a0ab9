#!/usr/bin/env bash
# Installs the Debian packages Quorrel needs to build, test and run, when
# any is missing. Usage: scripts/deps.sh [run|test|bench]
set -euo pipefail
mode=${1:-test}
packages=(cmake ninja-build g++ pkg-config qt6-base-dev zlib1g-dev fonts-dejavu-core)
if [[ $mode == test ]]; then
  packages+=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libassimp-dev xvfb x11-apps xauth)
  # The rasterizer's coverage check against Mesa's llvmpipe (never linked into the program).
  packages+=(libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri)
fi
if [[ $mode == bench ]]; then
  packages+=(libbenchmark-dev libassimp-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
