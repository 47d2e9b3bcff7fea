#!/usr/bin/env bash
# A SIGTERM while a first start still makes the player's key pair: the player gives the pair up,
# stops in order without running into its teardown limit, and leaves no key file (or a whole one,
# when the pair was done first).
set -euo pipefail
player="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"
mkdir -p "$work/no-content"
export OBLANTO_DEFAULT_CONTENT="$work/no-content"
export XDG_RUNTIME_DIR="$work/run"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

"$player" >"$work/stdout" 2>"$work/stderr" &
pid=$!

# The heartbeat's thread starts by making the pair (bounded, generously for a loaded machine).
logfile=""
deadline=$((SECONDS + 60))
until [ -n "$logfile" ] && grep -q "a new key pair is made" "$logfile"; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "no key generation started"; cat "$work/stderr"; exit 1; }
  logfile=$(ls "$OBLANTO_HOME/state/Logs/"oblanto\ *.log 2>/dev/null | head -n1) || true
  sleep 0.05
done

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "player ended with $status on SIGTERM:"; tail -n 40 "$work/stderr"; tail -n 20 "$logfile"; exit 1; }
grep -q "Oblanto stopped" "$logfile" || { echo "no orderly stop"; tail -n 20 "$logfile"; exit 1; }
if grep -E "did not end within" "$logfile"; then echo "the stop ran into the teardown limit"; exit 1; fi
key=$(find "$OBLANTO_HOME" -name HeartBeat.key | head -n1)
if [ -n "$key" ]; then
  openssl rsa -check -noout -in "$key" >/dev/null || { echo "a broken key file was left: $key"; exit 1; }
  echo "stopped in order; the pair was done first and its key file is whole"
else
  grep -q "key pair not made: the player is stopping" "$logfile" || { echo "no key and no word why"; tail -n 20 "$logfile"; exit 1; }
  echo "stopped in order; the key pair was given up and no key file written"
fi
