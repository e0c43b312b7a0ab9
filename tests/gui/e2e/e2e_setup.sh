#!/usr/bin/env bash
# The setup dialog through the real window: Options > Direct3D Setup, the
# Dither box switched off with its accelerator, Save, and the settings file
# checked beside the executable (a copy of quorrel in a scratch folder, so
# the file lands there). A second change cancelled with Escape writes
# nothing.
# Usage: e2e_setup.sh <quorrel> <samples dir>
set -euo pipefail
quorrel=$1 samples=$2
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool

mkdir -p "$tmp/bin" "$tmp/cwd"
cp "$quorrel" "$tmp/bin/quorrel"
cp "$samples/Default.x" "$tmp/cwd/"
ini=$tmp/bin/quorrel.ini
start_app "$tmp/cwd" "$tmp/bin/quorrel"
main=$(wait_window '^Quorrel - Untitled$')

open_setup() {
  xdotool windowfocus --sync "$main" || true
  xdotool key alt+o d
  setup=$(wait_window '^Direct3D Options Setup$')
  xdotool windowfocus --sync "$setup" || true
  sleep 0.5
}

# A short pause after each key: the dialog renders the change before the
# next key is read.
open_setup
xdotool key alt+d
sleep 0.3
xdotool key alt+s
for _ in $(seq 50); do [[ -s $ini ]] && break; sleep 0.1; done
expected='[D3DRMDevice]
Dither=0
Shades=32
Quality=136
TexQuality=0'
[[ $(cat "$ini") == "$expected" ]] || { echo "unexpected settings file:"; cat "$ini"; exit 1; }
xdotool key Escape

open_setup
xdotool key alt+d
sleep 0.3
xdotool key Escape
sleep 0.5
[[ $(cat "$ini") == "$expected" ]] || { echo "a cancelled change was written:"; cat "$ini"; exit 1; }
echo "settings file written and kept"
