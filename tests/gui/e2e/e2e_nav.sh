#!/usr/bin/env bash
# Keypad navigation through the real keyboard path: quorrel on the sample
# scene under Xvfb with Num Lock on, the view clicked, five Numpad 0 move the
# camera (the picture changes), five keypad decimal keys bring it back (the
# picture is the first one again, up to float rounding at a few edges).
# Usage: e2e_nav.sh <quorrel> <samples dir>
set -euo pipefail
quorrel=$1 samples=$2
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool import compare

start_app "$samples" "$quorrel"
main=$(wait_window '^Quorrel - Untitled$')
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
# The view fills the right of the window; a click there focuses it.
xdotool mousemove --sync $((X + WIDTH * 3 / 4)) $((Y + HEIGHT * 3 / 4)) click 1
xdotool key Num_Lock
sleep 0.5
shot() { import -window "$main" "$tmp/$1.png"; }
# Pixels that differ between two screenshots (small colour noise ignored).
differ() { compare -metric AE -fuzz 5% "$tmp/$1.png" "$tmp/$2.png" null: 2>&1 || true; }

shot start
for _ in 1 2 3 4 5; do xdotool key KP_0; done
sleep 0.5
shot forward
for _ in 1 2 3 4 5; do xdotool key KP_Decimal; done
sleep 0.5
shot back

total=$((WIDTH * HEIGHT))
moved=$(differ start forward)
returned=$(differ start back)
echo "pixels changed by Numpad 0: $moved; left after the way back: $returned (of $total)"
if (( ${moved%.*} < total / 200 )); then
  echo "Numpad 0 did not move the camera"
  exit 1
fi
if (( ${returned%.*} > total / 1000 )); then
  echo "the keypad decimal key did not bring the camera back"
  exit 1
fi
echo "keypad navigation: ok"
