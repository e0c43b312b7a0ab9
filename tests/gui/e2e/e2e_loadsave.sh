#!/usr/bin/env bash
# Open and save through the real dialogs: quorrel started on a copy of the
# sample scene, Save Scene As under a new name through the file dialog and
# the save-options dialog, Open Scene of that file, and a start on a file
# that does not load.
# Usage: e2e_loadsave.sh <quorrel> <samples dir>
set -euo pipefail
quorrel=$1 samples=$2
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool
start() { start_app "$tmp/cwd" "$quorrel" "$@"; }
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

mkdir -p "$tmp/cwd" "$tmp/work"
cp "$samples/Default.x" "$tmp/work/scene.x"

# Started on a file: it is the document.
start "$tmp/work/scene.x"
main=$(wait_window '^Quorrel - scene\.x$')

# File > Save > Scene As..., a new name, then OK in the options dialog.
save_through_menu "$main" "$tmp/work/saved.x" 'Save Scene As' s a
wait_window '^Quorrel - saved\.x$' >/dev/null
head -c 16 "$tmp/work/saved.x" | grep -q '^xof 0302txt 0064' || { echo "saved.x is not a text X file"; exit 1; }
grep -q 'QR_Light' "$tmp/work/saved.x" || { echo "saved.x holds no lights"; exit 1; }

# File > New, then File > Open > Scene (Ctrl+O) of the saved file.
xdotool windowfocus --sync "$main" || true
xdotool key alt+f n
wait_window '^Quorrel - Untitled$' >/dev/null
xdotool key ctrl+o
dialog=$(wait_window '^Open Scene$')
type_and_enter "$dialog" "$tmp/work/saved.x"
wait_window '^Quorrel - saved\.x$' >/dev/null
echo "save as and open through the dialogs: ok"
stop

# A start file that does not load: the load error, then the empty scene.
start "$tmp/work/missing.x"
box=$(wait_window '^Load error$')
xdotool windowfocus --sync "$box" || true
xdotool key Return
wait_window '^Quorrel - Untitled$' >/dev/null
echo "a start file that does not load: ok"
