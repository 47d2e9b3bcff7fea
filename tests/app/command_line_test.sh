#!/usr/bin/env bash
# The player's own options, answered without a display: --version prints the build's version,
# --help the usage, and an unknown option or argument exits with 2 and the usage on stderr.
set -euo pipefail
player="$1"
version="$2"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OBLANTO_HOME="$work/home"

out=$("$player" --version)
[ "$out" = "oblanto $version" ] || { echo "--version printed '$out', not 'oblanto $version'"; exit 1; }
[ "$("$player" -v)" = "oblanto $version" ] || { echo "-v differs from --version"; exit 1; }

"$player" --help >"$work/help"
grep -q '^Usage: oblanto' "$work/help" || { echo "--help printed:"; cat "$work/help"; exit 1; }
grep -q -- '--version' "$work/help" || { echo "--help does not name --version"; exit 1; }

for bad in --bogus -x "--version=2" stray; do
  status=0
  "$player" "$bad" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || { echo "'$bad' exited with $status, not 2"; exit 1; }
  [ ! -s "$work/out" ] || { echo "'$bad' wrote to stdout"; exit 1; }
  head -n1 "$work/err" | grep -q '^oblanto: ' || { echo "'$bad' gave no message:"; cat "$work/err"; exit 1; }
  grep -q '^Usage: oblanto' "$work/err" || { echo "'$bad' gave no usage text"; exit 1; }
done
# Without a display (as the user unit outside the graphical session): one line, and the status
# the unit does not restart on; no Qt abort. Both an unset DISPLAY and one that names no server.
unit="$(dirname "$0")/../../packaging/oblanto.service"
grep -qx 'RestartPreventExitStatus=78' "$unit" || { echo "the unit restarts on the no-display status"; exit 1; }
for display in "" ":7391"; do
  status=0
  env ${display:+DISPLAY=$display} QT_QPA_PLATFORM=xcb "$player" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 78 ] || { echo "without a display ('$display') the player exited with $status:"; cat "$work/err"; exit 1; }
  [ "$(cat "$work/err")" = "no display: the player runs inside the kiosk session; see README" ] \
    || { echo "without a display ('$display') the player said:"; cat "$work/err"; exit 1; }
done
# None of them started a player: no folders were made.
[ ! -e "$OBLANTO_HOME" ] || { echo "an option run created the player folders"; exit 1; }
echo "--version: oblanto $version; --help; unknown options exit 2 with the usage; no display: one line, status 78"
