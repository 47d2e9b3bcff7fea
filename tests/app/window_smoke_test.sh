#!/usr/bin/env bash
# The player opens a black window over the whole screen, writes today's log file with the
# start-up steps in their order, and on SIGTERM runs its termination and stops in order.
set -euo pipefail
player="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"
# No content to play: the window stays black.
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
sleep 0.5

geometry=$(xwininfo -id "$win")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
[ "$width" = 1920 ] && [ "$height" = 1080 ] || { echo "window is ${width}x${height}, not full-screen"; exit 1; }

import -window root "$work/screen.png"
for point in 0,0 960,540 1919,1079; do
  pixel=$(convert "$work/screen.png" -format "%[pixel:p{$point}]" info:)
  case "$pixel" in
    "srgb(0,0,0)"|"black"|"gray(0)") ;;
    *) echo "pixel $point is $pixel, not black"; exit 1 ;;
  esac
done

logfile=$(ls "$OBLANTO_HOME/state/Logs/"oblanto\ *.log 2>/dev/null | head -n1)
[ -n "$logfile" ] || { echo "no log file"; exit 1; }
case "$(basename "$logfile")" in
  "oblanto $(date -u +%Y-%m-%d)--"*.log) ;;
  *) echo "log file name $(basename "$logfile") is not today's"; exit 1 ;;
esac
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} INFO: main - Oblanto .* starting$' "$logfile" \
  || { echo "log line format:"; cat "$logfile"; exit 1; }

# The start-up steps, in their order.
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
[ "$status" -eq 0 ] || { echo "player ended with $status on SIGTERM"; exit 1; }
grep -q "Oblanto stopped" "$logfile" || { echo "no orderly stop"; exit 1; }
echo "window ${width}x${height}, black, start-up in order, log file $(basename "$logfile")"
