#!/usr/bin/env bash
# Builds the editor and starts it on the bundled sample scene. It has a build
# folder of its own with testing off, so it needs none of the test-only
# packages and works on a machine that never ran the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build/run -j "$(nproc)" --target quorrel
cd samples
exec ../build/run/app/quorrel "$@"
