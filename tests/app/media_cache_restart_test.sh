#!/usr/bin/env bash
# A restart purges the media cache: a copy last changed 31 days ago goes with the folders it
# leaves empty, a fresh copy stays.
set -euo pipefail
player="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

cache="$OBLANTO_HOME/data/external/cache"
mkdir -p "$cache/media.example/old/deep" "$cache/media.example/new"
echo old >"$cache/media.example/old/deep/clip.mp4"
touch -d '31 days ago' "$cache/media.example/old/deep/clip.mp4"
echo new >"$cache/media.example/new/picture.jpg"

"$player" >"$work/stdout" 2>"$work/stderr" &
pid=$!

deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ] && [ -e "$cache/media.example/old" ]; do sleep 0.2; done
if [ -e "$cache/media.example/old" ]; then
  echo "the old copy or its folders are still there:"; find "$cache"; tail -20 "$work/stderr"; exit 1
fi
[ -f "$cache/media.example/new/picture.jpg" ] || { echo "the fresh copy went too"; find "$cache"; exit 1; }
echo "old copy purged, fresh copy kept"
