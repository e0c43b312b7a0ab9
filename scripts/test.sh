#!/usr/bin/env bash
# Builds and runs every test:
#  1. the run command's configure step with the test-only packages hidden;
#  2. the whole project (unit, widget, end-to-end and qx tests);
#  3. everything again with AddressSanitizer + UndefinedBehaviorSanitizer
#     (clang), widgets on the offscreen platform, replaying the fuzz corpora;
#  4. the rasterizer's thread pool under ThreadSanitizer;
#  5. the rasterizer's tests built for this machine's own processor: where
#     it has fused multiply-add, every path must still give the same bits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

bash scripts/check-run-config.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "${launcher[@]}"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORREL_SANITIZE=ON -DQUORREL_FUZZ=ON "${launcher[@]}"
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORREL_GUI=OFF -DQUORREL_TSAN=ON "${launcher[@]}"
cmake --build build/tsan -j "$jobs" --target engine_tsan_tests engine_xof_tsan_tests
ctest --test-dir build/tsan -L tsan --output-on-failure --timeout 600

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQUORREL_GUI=OFF \
  -DCMAKE_CXX_FLAGS=-march=native "${launcher[@]}"
cmake --build build/native -j "$jobs" --target engine_raster_tests
build/native/tests/engine_raster_tests --gtest_brief=1
