#!/usr/bin/env bash
# The player opens a window over the whole screen showing the starry sky while it has no content, writes today's log file with the
# start-up steps in their order, and on SIGTERM runs its termination and stops in order.
set -euo pipefail
player="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"
# No content to play: the starry sky.
mkdir -p "$work/no-content"
export OBLANTO_DEFAULT_CONTENT="$work/no-content"
export XDG_RUNTIME_DIR="$work/run"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

"$player" >"$work/stdout" 2>"$work/stderr" &
pid=$!

# Wait (bounded, generously for a loaded machine) for the window to be mapped.
win=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  win=$(xwininfo -root -tree 2>/dev/null | awk '/"Oblanto"/ {print $1; exit}') || true
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no player window"; cat "$work/stderr"; exit 1; }

# Night blue at the top, near black at the bottom, the white dot at the centre. The first frames
# may come late on a loaded machine, so the screen is read again until it shows the sky (bounded).
pixel() { convert "$work/screen.png" -format "%[fx:int(255*p{$1}.r)] %[fx:int(255*p{$1}.g)] %[fx:int(255*p{$1}.b)]" info:; }
sky_shown() {
  import -window root "$work/screen.png" || { why="no screenshot"; return 1; }
  read -r r g b <<<"$(pixel 0,0)"
  [ "$b" -ge 30 ] && [ "$b" -le 80 ] && [ "$r" -lt 30 ] || { why="pixel 0,0 is $r $g $b, not the sky's blue"; return 1; }
  read -r r g b <<<"$(pixel 1919,1079)"
  [ "$r" -lt 20 ] && [ "$g" -lt 20 ] && [ "$b" -lt 30 ] || { why="pixel 1919,1079 is $r $g $b, not the sky's dark"; return 1; }
  read -r r g b <<<"$(pixel 960,540)"
  [ "$r" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 200 ] || { why="pixel 960,540 is $r $g $b, not the white dot"; return 1; }
}
why=""
deadline=$((SECONDS + 60))
until sky_shown; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "$why"; exit 1; }
  sleep 0.5
done

geometry=$(xwininfo -id "$win")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
[ "$width" = 1920 ] && [ "$height" = 1080 ] || { echo "window is ${width}x${height}, not full-screen"; exit 1; }

logfile=$(ls "$OBLANTO_HOME/state/Logs/"oblanto\ *.log 2>/dev/null | head -n1)
[ -n "$logfile" ] || { echo "no log file"; exit 1; }
case "$(basename "$logfile")" in
  "oblanto $(date -u +%Y-%m-%d)--"*.log) ;;
  *) echo "log file name $(basename "$logfile") is not today's"; exit 1 ;;
esac
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} INFO: main - Oblanto .* starting$' "$logfile" \
  || { echo "log line format:"; cat "$logfile"; exit 1; }

# The start-up steps, in their order, once the start-up has finished (bounded).
deadline=$((SECONDS + 60))
until grep -q "start-up finished" "$logfile"; do
  [ "$SECONDS" -lt "$deadline" ] || break
  sleep 0.2
done
steps=("INFO: main - Oblanto .* starting" "crash reporting: " "sleep and wake" "network path"
       "player window created" "setting FullscreenMode" "AirServer checker" "MainPlayControl created"
       "root view created" "key monitor installed" "HBThread created" "WebService on port 8005"
       "WebService startServer" "BonjourService: " "SerialInput" "RFIDReader"
       "HBDisplayHelper loadArrangement" "start-up finished")
previous=0
for step in "${steps[@]}"; do
  line=$(grep -n -m1 -E -- "$step" "$logfile" | cut -d: -f1) || true
  [ -n "$line" ] || { echo "start-up step missing: $step"; cat "$logfile"; exit 1; }
  [ "$line" -gt "$previous" ] || { echo "start-up step out of order: $step"; cat "$logfile"; exit 1; }
  previous=$line
done

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "player ended with $status on SIGTERM:"; tail -n 40 "$work/stderr"; tail -n 20 "$logfile"; exit 1; }
grep -q "Oblanto stopped" "$logfile" || { echo "no orderly stop"; exit 1; }
echo "window ${width}x${height}, starry sky, start-up in order, log file $(basename "$logfile")"
