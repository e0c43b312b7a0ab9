#!/usr/bin/env bash
# Builds the editor and starts it on the bundled sample scene.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target quorrel
cd samples
exec ../build/release/app/quorrel "$@"
