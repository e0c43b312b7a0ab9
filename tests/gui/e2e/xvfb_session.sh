# Sourced by the end-to-end scripts: a private Xvfb display for one test,
# torn down with the program under test when the script ends. The server
# never resets: a reset after the last client leaves would refuse the next
# program started while it runs.
#   xvfb_session TOOL...   exits 77 (skipped) when a tool is missing; sets
#                          tmp (a scratch folder), DISPLAY and the cleanup.
# The script keeps the pid of the program it starts in `app` (start_app
# does so).
xvfb_session() {
  local tool
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping"; exit 77; }
  done
  tmp=$(mktemp -d)
  app="" xvfb=""
  trap xvfb_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $tmp/display ]] && break
    sleep 0.1
  done
  [[ -s $tmp/display ]] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
  export XDG_RUNTIME_DIR=$tmp
}

xvfb_cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}

# The id of the first shown window whose name matches $1, waiting up to $2
# tenths of a second; false, quietly, when none shows.
find_window() {
  local id=""
  for _ in $(seq "$2"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# The same, waiting up to 20 s (the sanitizer builds run these beside the
# other tests), and naming the shown windows when none matches. Only shown
# windows count: a window is named before it is mapped, and focusing it then
# fails (BadMatch), so the keys that follow would go nowhere.
wait_window() {
  find_window "$1" 200 && return 0
  echo "no window named '$1'; shown windows:" >&2
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  '$(xdotool getwindowname "$w" 2>/dev/null)'" >&2
  done
  return 1
}

# Types text into the focused window of id $1 and presses Return.
type_and_enter() {
  xdotool windowfocus --sync "$1" || true
  sleep 0.3  # a dialog just shown, slowed by a sanitizer, may not yet take keys
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key Return
}

# Starts program $2 in folder $1 with the arguments after them, on the
# session's display at scale 1; its pid goes to `app`.
start_app() {
  local dir=$1 program=$2
  shift 2
  (cd "$dir" && exec env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR "$program" "$@") &
  app=$!
}

# A left click into the tree of main window $1, which gives the tree the
# focus (the tree runs down the window's left side).
click_tree() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + 60)) $((Y + HEIGHT / 2)) click 1
}

# Saves through File > Save of main window $1: the menu keys after $3 (e.g.
# "s a" for Scene As...) open the file dialog titled $3, path $2 is typed
# into it, and OK is pressed in the options dialog.
save_through_menu() {
  local main=$1 path=$2 title=$3 dialog options
  shift 3
  xdotool windowfocus --sync "$main" || true
  xdotool key alt+f "$@"
  dialog=$(wait_window "^$title\$")
  type_and_enter "$dialog" "$path"
  # A sanitizer build once left the file dialog open after the path and
  # Return were typed: while it stays open, the path is typed again.
  for _ in 1 2; do
    find_window '^X-Save Options$' 50 >/dev/null && break
    find_window "^$title\$" 1 >/dev/null || break
    type_and_enter "$dialog" "$path"
  done
  options=$(wait_window '^X-Save Options$')
  xdotool windowfocus --sync "$options" || true
  xdotool key Return
}
