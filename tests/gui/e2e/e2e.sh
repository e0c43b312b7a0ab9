#!/usr/bin/env bash
# Starts quorrel from the samples folder on a private Xvfb display and lets
# the checker judge a screenshot.
# Usage: e2e.sh <quorrel> <checker> <samples dir> <output dir>
set -euo pipefail
quorrel=$1 checker=$2 samples=$3 out=$4
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed; skipping"
  exit 77
fi
tmp=$(mktemp -d)
app="" xvfb=""
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $tmp/display ]] && break
  sleep 0.1
done
[[ -s $tmp/display ]] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export XDG_RUNTIME_DIR=$tmp
(cd "$samples" && exec env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR "$quorrel") &
app=$!
QT_QPA_PLATFORM=xcb "$checker" "$out/e2e_sample.png"
