#!/usr/bin/env bash
# Under a window manager: the player starts full-screen (borderless, above, over the screen),
# Escape gives the decorated debug window on half the screen and back; a second player on the
# same folders refuses to start while the first runs on.
set -euo pipefail
player="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

"$player" >"$work/stdout" 2>"$work/stderr" &
pid=$!

win=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  win=$(xwininfo -root -tree 2>/dev/null | awk '/"Oblanto"/ {print $1; exit}') || true
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no player window"; cat "$work/stderr"; exit 1; }

# geometry "x y width height" of the client window
geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# Waits (bounded) until the window has the geometry and the "above" state asked for.
expect_mode() {
  local want="$1" above="$2" got state
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    got=$(geometry)
    state=$(xprop -id "$win" _NET_WM_STATE 2>/dev/null || true)
    local is_above=no
    grep -q _NET_WM_STATE_ABOVE <<<"$state" && is_above=yes
    [ "$got" = "$want" ] && [ "$is_above" = "$above" ] && return 0
    sleep 0.1
  done
  echo "window is $got ($state), expected $want with above=$above"; exit 1
}
frame_extents() { xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //'; }

expect_mode "0 0 1920 1080" yes
[ "$(frame_extents)" = "0, 0, 0, 0" ] || { echo "full-screen window has a frame: $(frame_extents)"; exit 1; }

xdotool key --window "$win" Escape
expect_mode "480 270 960 540" no
[ "$(frame_extents)" != "0, 0, 0, 0" ] || { echo "debug window has no caption bar"; exit 1; }

xdotool key --window "$win" Escape
expect_mode "0 0 1920 1080" yes

set +e
timeout 60 "$player" >"$work/second.out" 2>"$work/second.err"
second=$?
set -e
[ "$second" -ne 0 ] || { echo "a second player started"; exit 1; }
grep -q "another player is running" "$work/second.err" || { echo "no refusal message:"; cat "$work/second.err"; exit 1; }
kill -0 "$pid" || { echo "the first player ended"; exit 1; }

logfile=$(ls "$OBLANTO_HOME/state/Logs/"*.log | head -n1)
grep -c "setting FullscreenMode" "$logfile" | grep -qx 2 || { echo "full-screen mode not entered twice"; exit 1; }
grep -q "stopping ForegroundTask" "$logfile" || { echo "debug mode not logged"; exit 1; }
echo "full-screen, debug and back; second instance refused"
