# Sourced by the end-to-end scripts: a private Xvfb display for one test,
# torn down with the program under test when the script ends. The server
# never resets: a reset after the last client leaves would refuse the next
# program started while it runs.
#   xvfb_session TOOL...   exits 77 (skipped) when a tool is missing; sets
#                          tmp (a scratch folder), DISPLAY and the cleanup.
# The script keeps the pid of the program it starts in `app`.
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

# The id of the first window whose name matches $1, waiting up to 10 s.
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named '$1'" >&2
  return 1
}

# Types text into the focused window of id $1 and presses Return.
type_and_enter() {
  xdotool windowfocus --sync "$1" || true
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key Return
}
