#!/usr/bin/env bash
# Starts quorrel from the samples folder on a private Xvfb display and lets
# the checker judge a screenshot; then checks the window's caption and that
# F1 in a menu opened from the keyboard gives the keyboard back.
# Usage: e2e.sh <quorrel> <checker> <samples dir> <output dir>
set -euo pipefail
quorrel=$1 checker=$2 samples=$3 out=$4
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session
start_app "$samples" "$quorrel"
QT_QPA_PLATFORM=xcb "$checker" "$out/e2e_sample.png"

if ! command -v xdotool >/dev/null; then
  echo "xdotool is not installed; window caption and keyboard checks skipped"
  exit 0
fi
# The caption is exactly the document's: no application name appended
# (the UTF-8 name is the one window managers show).
main=$(xdotool search --name '^Quorrel - Untitled' | head -n1)
if [[ -z $main ]]; then
  echo "no window captioned 'Quorrel - Untitled'"
  exit 1
fi
if command -v xprop >/dev/null; then
  caption=$(xprop -id "$main" _NET_WM_NAME)
  if [[ $caption != '_NET_WM_NAME(UTF8_STRING) = "Quorrel - Untitled"' ]]; then
    echo "wrong caption: $caption"
    exit 1
  fi
fi
# F1 in a menu opened from the keyboard must leave the menu bar: "f" then
# "x" must not open File and run Exit.
xdotool windowfocus --sync "$main" || true
for keys in alt+h F1 f x; do
  xdotool key "$keys"
  sleep 0.5
done
if ! kill -0 "$app" 2>/dev/null; then
  echo "quorrel ended: F1 left the menu bar taking letters as menu commands"
  app=""
  exit 1
fi
xdotool search --name '^Quorrel Help$' >/dev/null || { echo "F1 opened no help window"; exit 1; }
echo "caption and F1 in a keyboard menu: ok"
