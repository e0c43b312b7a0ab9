#!/usr/bin/env bash
# Mouse manipulation through the real window: quorrel started on a copy of
# the sample scene, the frame Pyramid selected in the tree, Manip ticked
# with its Alt key, then a right-drag that starts on the pyramid (found by
# its yellow on a screenshot) and goes right and up. The scene saved
# afterwards must hold the pyramid moved in the screen plane: the sample is
# z-up and its camera has no roll, so going up on the screen raises z and
# going right moves it across the x-y plane; on the screen it follows the
# pointer.
# Usage: e2e_transform.sh <quorrel> <qx> <samples dir>
set -euo pipefail
quorrel=$1 qx=$2 samples=$3
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool import convert python3

# The translation row of a frame's matrix in a saved file: "x y z".
position_of() {
  "$qx" info --json "$1" | python3 -c '
import json, sys
for f in json.load(sys.stdin)["frames"]:
    if f["name"] == sys.argv[1]:
        print(*f["matrix"][12:15])' "$2"
}

# Centre of the yellow pixels of a screenshot (every 4th pixel read).
yellow_centre() {
  convert "$1" -sample 25% txt:- | python3 -c '
import re, sys
xs, ys = [], []
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m:
        x, y, r, g, b = map(int, m.groups())
        if r > 180 and g > 150 and b < 90:
            xs.append(x); ys.append(y)
if len(xs) < 20:
    sys.exit("no pyramid on the screen")
print(4 * sum(xs) // len(xs), 4 * sum(ys) // len(ys))'
}

# The same centre on two screenshots in a row: the window has finished
# drawing (a loaded machine may still be rendering the last move).
settled_yellow_centre() {
  local last="" now
  for _ in $(seq 40); do
    import -window root "$tmp/$1.png"
    now=$(yellow_centre "$tmp/$1.png" 2>/dev/null || true)
    [[ -n $now && $now == "$last" ]] && { echo "$now"; return; }
    last=$now
    sleep 0.25
  done
  echo "the screen did not settle" >&2
  exit 1
}

mkdir -p "$tmp/cwd" "$tmp/work"
cp "$samples/Default.x" "$tmp/work/scene.x"
cp -r "$samples/Textures" "$tmp/work/"
start_app "$tmp/cwd" "$quorrel" "$tmp/work/scene.x"
main=$(wait_window '^Quorrel - scene\.x$')
read -r x0 y0 z0 < <(position_of "$tmp/work/scene.x" Pyramid)

# The opened scene shows fully expanded: a click in the tree gives it the
# focus, typing a caption selects that node.
click_tree "$main"
xdotool type --delay 50 Pyramid
xdotool key alt+m
read -r px py < <(settled_yellow_centre before)
xdotool mousemove --sync "$px" "$py" mousedown 3
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((px + 10 * step)) $((py - 5 * step))
done
xdotool mouseup 3
wait_window '^Quorrel - scene\.x \[Modified\]$' >/dev/null
# The pyramid stayed under the pointer (its centre moves a little with
# perspective, hence the tolerance).
read -r qx_ qy_ < <(settled_yellow_centre after)
echo "pyramid on the screen from ($px, $py) to ($qx_, $qy_) for a drag by (60, -30)"
ex=$((qx_ - px - 60)) ey=$((qy_ - py + 30))
(( ex * ex + ey * ey < 64 )) || { echo "the pyramid did not follow the pointer"; exit 1; }

save_through_menu "$main" "$tmp/work/moved.x" 'Save Scene As' s a
wait_window '^Quorrel - moved\.x$' >/dev/null
read -r x1 y1 z1 < <(position_of "$tmp/work/moved.x" Pyramid)
python3 - "$x0" "$y0" "$z0" "$x1" "$y1" "$z1" <<'PY'
import sys
x0, y0, z0, x1, y1, z1 = map(float, sys.argv[1:])
across = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
print(f"pyramid from ({x0}, {y0}, {z0}) to ({x1}, {y1}, {z1})")
if not z1 > z0 + 0.05:
    sys.exit("a drag upwards did not raise the pyramid")
if not across > 0.1:
    sys.exit("a drag to the right did not move the pyramid across the floor")
PY
echo "right-drag with Manip through the window: ok"
