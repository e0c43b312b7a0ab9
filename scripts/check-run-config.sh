#!/usr/bin/env bash
# Replays the configure line of scripts/run.sh in a scratch folder with the
# test- and bench-only packages hidden, so the run command keeps working on a
# machine that has only what `deps.sh run` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
line=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' scripts/run.sh | grep -m1 -E '^\s*cmake -S')
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmd=$(printf '%s' "$line" | sed -E "s#-B +[^ ]+#-B $scratch#")
if ! eval "$cmd -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_assimp=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "The run command's configure step needs a test- or bench-only package." >&2
  exit 1
fi
echo "Run command configures without the test- and bench-only packages."
