#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time each (default 600 s), one job
# at a time, starting from the committed seed corpora. New inputs go to
# build/fuzz/corpus/<target> (the committed corpora stay as they are);
# crashes land in build/fuzz/artifacts/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: xof_reader image_decoder scene_record profile_text
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xof_reader image_decoder scene_record profile_text)

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORREL_GUI=OFF -DQUORREL_SANITIZE=ON -DQUORREL_FUZZ=ON >/dev/null
for t in "${targets[@]}"; do
  cmake --build build/fuzz --target "${t}_fuzzer" -j 2
done

mkdir -p build/fuzz/artifacts
for t in "${targets[@]}"; do
  case $t in
    image_decoder) dict=fuzz/image.dict ;;
    scene_record) dict=fuzz/scene_record.dict ;;
    profile_text) dict=fuzz/profile_text.dict ;;
    *) dict=fuzz/xof.dict ;;
  esac
  work=build/fuzz/corpus/$t
  mkdir -p "$work"
  echo "== $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen \
    "build/fuzz/fuzz/${t}_fuzzer" -max_total_time="$seconds" \
      -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1 \
      -dict="$dict" -artifact_prefix=build/fuzz/artifacts/"$t"- \
      "$work" "fuzz/corpus/$t" 2>&1 | tail -n 25
done
