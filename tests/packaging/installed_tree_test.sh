#!/usr/bin/env bash
# The player as installed (cmake --install, stripped), copied to another folder and run there with
# the source and build trees out of reach (a private mount namespace lays empty folders over them):
# it plays the default content from beside itself, and the web demo with the web engine plugin it
# loads from beside itself. With the default content removed from the copy, it says so in one log
# line and shows the starry sky, and still stops in order on SIGTERM.
# Runs under tests/support/with-xvfb.
set -euo pipefail
build="$1"
source="$OBLANTO_SOURCE_DIR"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install"; }
cp -a "$work/prefix" "$work/copy"
rm -rf "$work/prefix"
player="$work/copy/bin/oblanto"
[ -f "$work/copy/share/oblanto/DefaultContent/welcome/media/film.mp4" ] || fail "the film was not installed"
# The plugins the player loads on demand lie beside it, as in the build tree, with every library they need.
for plugin in liboblanto_web_engine.so liboblanto_sound_decoder.so liboblanto_sound_tags.so liboblanto_archive_reader.so liboblanto_geocoder.so liboblanto_public_suffixes.so; do
  [ -f "$work/copy/lib/oblanto/$plugin" ] || fail "$plugin was not installed in lib/oblanto"
done
if ldd "$work/copy/lib/oblanto/"*.so | grep 'not found'; then fail "a plugin's libraries are missing"; fi
# The check the VPN install script runs as root lies where the script looks for it.
[ -x "$work/copy/share/oblanto/scripts/../../../lib/oblanto/oblanto-openvpn-check" ] || fail "no VPN configuration check"
# The screen check runs from the work folder, like everything else the player sees.
cp "$source/tests/e2e/default_content_screen_test.py" "$work/"

# Runs (exec) its command with the trees out of reach; call it in a subshell or in the background.
# The build tree is covered first: it may lie inside the source tree, which would hide its mount point.
if unshare -m --propagation private true 2>/dev/null; then
  hidden="source and build trees hidden"
  out_of_reach() {
    exec unshare -m --propagation private sh -c '
      for tree in "$1" "$2"; do mount -t tmpfs -o ro oblanto-hidden "$tree" || exit 1; done
      shift 2; cd / && exec "$@"' sh "$build" "$source" "$@"
  }
else
  hidden="no private mount namespace: the trees stayed in place"
  out_of_reach() { cd / && exec "$@"; }
fi

# 1. The default content on screen (the same check as for the build tree's player).
(out_of_reach /usr/bin/python3 "$work/default_content_screen_test.py" "$player") \
  || fail "the installed copy did not play the default content ($hidden)"

# 2. A web page: the installed copy loads its web engine plugin from beside itself.
cp "$source/tests/e2e/web_demo_screen_test.py" "$work/"
cp -a "$source/examples/WebDemo" "$work/WebDemo"
(out_of_reach /usr/bin/python3 "$work/web_demo_screen_test.py" "$player" "$work/WebDemo") \
  || fail "the installed copy did not show the web demo ($hidden)"

# 3. No default content: one clear line, the starry sky, an orderly stop.
rm -rf "$work/copy/share/oblanto/DefaultContent"
export OBLANTO_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset OBLANTO_DEFAULT_CONTENT
out_of_reach "$player" >"$work/stdout" 2>"$work/stderr" &
pid=$!
log=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  log=$(ls "$OBLANTO_HOME"/state/Logs/*.log 2>/dev/null | head -n1) || true
  [ -n "$log" ] && grep -q "start-up finished" "$log" && break
  sleep 0.2
done
[ -n "$log" ] && grep -q "start-up finished" "$log" || { cat "$work/stderr"; fail "the player without content did not start"; }
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$work/stderr"; fail "the player without content ended"; }
missing=$(grep -c "The default content is missing" "$log" || true)
[ "$missing" -eq 1 ] || { cat "$log"; fail "the missing content was said $missing times, not once"; }
grep "The default content is missing" "$log" | grep -q "$work/copy/share/oblanto/DefaultContent" \
  || { grep "default content" "$log"; fail "the line does not name the folder looked in"; }
import -window root "$work/screen.png"
# Night blue at the top, near black at the bottom, the white dot at the centre.
pixel() { convert "$work/screen.png" -format "%[fx:int(255*p{$1}.r)] %[fx:int(255*p{$1}.g)] %[fx:int(255*p{$1}.b)]" info:; }
read -r r g b <<<"$(pixel 5,5)"
[ "$b" -ge 30 ] && [ "$b" -le 80 ] && [ "$r" -lt 30 ] || fail "pixel 5,5 is $r $g $b, not the starry sky's blue, without content"
read -r r g b <<<"$(pixel 1914,1074)"
[ "$r" -lt 20 ] && [ "$g" -lt 20 ] && [ "$b" -lt 30 ] || fail "pixel 1914,1074 is $r $g $b, not the sky's dark, without content"
read -r r g b <<<"$(pixel 960,540)"
[ "$r" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 200 ] || fail "pixel 960,540 is $r $g $b, not the white dot, without content"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { tail -n 40 "$work/stderr"; tail -n 20 "$log"; fail "the player without content ended with $status on SIGTERM"; }

echo "installed copy plays the default content and a web page ($hidden); without it: one log line, starry sky, orderly stop"
