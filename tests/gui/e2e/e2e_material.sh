#!/usr/bin/env bash
# The material dialog through the real window: quorrel started on a copy of
# the sample scene, the floor's mesh selected in the tree, Tools > Material
# (Ctrl+M), a click on the emissive swatch, pure blue chosen in the colour
# dialog; the floor (red bricks) must then render bluer than before.
# Usage: e2e_material.sh <quorrel> <samples dir> [folder for the screenshots]
set -euo pipefail
quorrel=$1 samples=$2 keep=${3:-}
source "$(dirname "$0")/xvfb_session.sh"
xvfb_session xdotool import convert

mkdir -p "$tmp/cwd" "$tmp/work"
cp "$samples/Default.x" "$tmp/work/scene.x"
# The floor's brick texture, found in "Textures" of the current folder.
cp -r "$samples/Textures" "$tmp/cwd/"
start_app "$tmp/cwd" "$quorrel" "$tmp/work/scene.x"
main=$(wait_window '^Quorrel - scene\.x$')
eval "$(xdotool getwindowgeometry --shell "$main")"
mainX=$X mainY=$Y mainW=$WIDTH mainH=$HEIGHT

# A click in the tree gives it the focus; Home selects the scene's node,
# Down its first child (the frame Floor), Down again the floor's mesh.
xdotool mousemove --sync $((mainX + 60)) $((mainY + mainH / 2)) click 1
xdotool key Home Down Down
sleep 0.5
xdotool key ctrl+m
dialog=$(wait_window '^Builder Material$')
sleep 0.5

# The part of the view right of the dialog, where the floor shows.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
dlgX=$X dlgY=$Y dlgW=$WIDTH
crop="$((mainX + mainW - dlgX - dlgW - 20))x$((mainH * 8 / 10))+$((dlgX + dlgW + 10))+$((mainY + mainH / 10))"
shot() { import -window root "$tmp/$1.png"; convert "$tmp/$1.png" -crop "$crop" +repage "$tmp/$1-view.png"; }
# Share of the pixels whose blue rose by more than a tenth from $1 to $2.
bluer_share() {
  convert "$tmp/$1-view.png" "$tmp/$2-view.png" -fx 'v.b - u.b > 0.1 ? 1 : 0' -format '%[fx:mean]' info:
}
shot before

# The emissive swatch stands at the right-hand end of the first group's
# rows, below the group's title.
xdotool mousemove --sync $((dlgX + dlgW - 28)) $((dlgY + 50)) click 1
colour=$(wait_window '^Select Color$')
xdotool windowfocus --sync "$colour" || true
xdotool key alt+h
xdotool key ctrl+a
xdotool type --delay 5 '#0000ff'
xdotool key Return
wait_window '^Quorrel - scene\.x \[Modified\]$' >/dev/null
sleep 0.5
shot after
[[ -n $keep ]] && cp "$tmp"/before.png "$tmp"/after.png "$keep"/

# The floor covers about a hundredth of that part of the view; nothing
# else there changes.
share=$(bluer_share before after)
echo "share of the view that turned bluer: $share"
awk -v s="$share" 'BEGIN { exit !(s > 0.003) }' || { echo "the floor did not take the emissive blue"; exit 1; }
echo "emissive colour through the material dialog and the colour dialog: ok"
