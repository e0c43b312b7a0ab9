#!/usr/bin/env bash
# Click selection through the real window: quorrel started on the sample
# scene, a left click on the cube in the view; the view then shows the
# picked builder's yellow box, and the tree selects the builder's node,
# which File > Save > Mesh saves under the builder's name (checked with qx).
# Usage: e2e_pick.sh <quorrel> <qx> <samples dir>
set -euo pipefail
quorrel=$1 qx=$2 samples=$3
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool import convert

# Pure yellow pixels in a screenshot of the whole screen.
yellow_pixels() {
  import -window root "$1"
  convert "$1" -fill black +opaque '#FFFF00' -fill white -opaque '#FFFF00' \
    -format '%[fx:round(mean*w*h)]' info:
}

mkdir -p "$tmp/work"
start_app "$samples" "$quorrel"
main=$(wait_window '^Quorrel - Untitled$')
sleep 2
before=$(yellow_pixels "$tmp/before.png")

# The window fills the 1280 x 800 screen; the sample's cube stands behind
# the floor's middle, at (737, 385) of the window.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 737)) $((Y + 385)) click 1
sleep 1
after=$(yellow_pixels "$tmp/after.png")
if (( after < before + 50 )); then
  echo "no builder box after the click: $before yellow pixels before, $after after"
  exit 1
fi
echo "the click drew the picked builder's box: ok"

# The tree's selected node is the picked builder: Save Mesh writes it.
save_through_menu "$main" "$tmp/work/picked.x" 'Save Mesh' s m
for _ in $(seq 50); do [[ -s $tmp/work/picked.x ]] && break; sleep 0.1; done
"$qx" info --json "$tmp/work/picked.x" | grep -q '"CubeMesh"' ||
  { echo "the saved mesh is not CubeMesh:"; "$qx" info --json "$tmp/work/picked.x"; exit 1; }
echo "the tree selected the picked builder CubeMesh: ok"

