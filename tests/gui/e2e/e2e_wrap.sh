#!/usr/bin/env bash
# The wrap dialog through the real window: quorrel started on a copy of the
# sample scene, the mesh CubeMesh selected in the tree, Tools > Wrap, New in
# the dialog, Escape in one of its edit boxes; then Save Scene As, and qx finds the new flat wrap on
# CubeMesh in the saved file.
# Usage: e2e_wrap.sh <quorrel> <qx> <samples dir>
set -euo pipefail
quorrel=$1 qx=$2 samples=$3
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool

mkdir -p "$tmp/cwd" "$tmp/work"
cp "$samples/Default.x" "$tmp/work/scene.x"
"$qx" info --json "$tmp/work/scene.x" | grep -q '{"object": "CubeMesh"' &&
  { echo "the sample already holds a wrap on CubeMesh"; exit 1; }
start_app "$tmp/cwd" "$quorrel" "$tmp/work/scene.x"
main=$(wait_window '^Quorrel - scene\.x$')

# A click in the tree gives it the focus; typing a caption selects its node
# (an opened scene shows fully expanded).
click_tree "$main"
xdotool key Home
xdotool type --delay 20 "CubeMesh"
xdotool key ctrl+w
wrap=$(wait_window '^Builder Wrap$')
# New is the left one of the two buttons along the dialog's bottom edge.
eval "$(xdotool getwindowgeometry --shell "$wrap")"
xdotool mousemove --sync $((X + WIDTH / 4)) $((Y + HEIGHT - 15)) click 1
wait_window '^Quorrel - scene\.x \[Modified\]$' >/dev/null
xdotool mousemove --sync $((X + WIDTH / 4)) $((Y + 35)) click 1
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Builder Wrap$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Builder Wrap$' >/dev/null 2>&1 &&
  { echo "Escape left the wrap dialog open"; exit 1; }
echo "New in the wrap dialog, Escape: ok"

save_through_menu "$main" "$tmp/work/wrapped.x" 'Save Scene As' s a
wait_window '^Quorrel - wrapped\.x$' >/dev/null
"$qx" info --json "$tmp/work/wrapped.x" | grep -q '{"object": "CubeMesh", "type": "flat"}' ||
  { echo "wrapped.x holds no flat wrap on CubeMesh:"; "$qx" info "$tmp/work/wrapped.x"; exit 1; }
echo "the wrap is saved with the scene: ok"
