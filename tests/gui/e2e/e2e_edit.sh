#!/usr/bin/env bash
# An edit cycle through the real window: quorrel started on a copy of the
# sample scene, Open Scene of another copy through the file dialog, a frame
# deleted (the question answered OK) and a new one made through the menu,
# Save Scene As under a new name, then Open Scene of that file; the saved
# file is checked with qx.
# Usage: e2e_edit.sh <quorrel> <qx> <samples dir>
set -euo pipefail
quorrel=$1 qx=$2 samples=$3
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool
# Frame names in a file, one a line, as qx reads them.
frames_of() {
  "$qx" info --json "$1" | grep -o '{"name": "[^"]*", "parent"' | sed 's/^{"name": "//; s/", "parent"$//' 
}

mkdir -p "$tmp/cwd" "$tmp/work"
cp "$samples/Default.x" "$tmp/work/scene.x"
cp "$samples/Default.x" "$tmp/work/other.x"
start_app "$tmp/cwd" "$quorrel" "$tmp/work/scene.x"
main=$(wait_window '^Quorrel - scene\.x$')

# File > Open > Scene... through the menu and the file dialog.
xdotool windowfocus --sync "$main" || true
xdotool key alt+f o s
dialog=$(wait_window '^Open Scene$')
type_and_enter "$dialog" "$tmp/work/other.x"
wait_window '^Quorrel - other\.x$' >/dev/null

# A click in the tree gives it the focus; Home selects the scene's node and
# Down its first child, the frame Floor (an opened scene shows fully
# expanded, and the scene's node holds no lights or visuals of its own).
click_tree "$main"
xdotool key Home Down
# Edit > Delete asks "Frame - Floor"; OK deletes it.
xdotool key ctrl+Delete
box=$(wait_window '^Delete$')
xdotool windowfocus --sync "$box" || true
xdotool key Return
wait_window '^Quorrel - other\.x \[Modified\]$' >/dev/null
# New > Frame under the scene's node.
xdotool windowfocus --sync "$main" || true
xdotool key Home
xdotool key alt+n f

# File > Save > Scene As..., a new name, then OK in the options dialog.
save_through_menu "$main" "$tmp/work/edited.x" 'Save Scene As' s a
wait_window '^Quorrel - edited\.x$' >/dev/null
frames=$(frames_of "$tmp/work/edited.x")
"$qx" info --json "$tmp/work/edited.x" | grep -q '{"name": "FRAME", "parent": 0,' ||
  { echo "edited.x holds no new frame under the scene's frame:"; echo "$frames"; exit 1; }
grep -qx 'Floor' <<<"$frames" && { echo "edited.x still holds Floor:"; echo "$frames"; exit 1; }
"$qx" info --json "$tmp/work/edited.x" | grep -q '"FloorMesh"' && { echo "edited.x still holds FloorMesh"; exit 1; }
grep -qx 'Cube' <<<"$frames" || { echo "edited.x lost Cube:"; echo "$frames"; exit 1; }
echo "open, delete, new frame, save as through the window: ok"

# File > New, then File > Open > Scene of the saved file.
xdotool windowfocus --sync "$main" || true
xdotool key alt+f n
wait_window '^Quorrel - Untitled$' >/dev/null
xdotool key ctrl+o
dialog=$(wait_window '^Open Scene$')
type_and_enter "$dialog" "$tmp/work/edited.x"
wait_window '^Quorrel - edited\.x$' >/dev/null
caption=$(xdotool getwindowname "$main")
[[ $caption == "Quorrel - edited.x" ]] || { echo "caption after reopening: $caption"; exit 1; }
echo "reopen of the saved file: ok"
