#!/usr/bin/env bash
# The kiosk's X session script as startx runs it, against a systemctl that records its calls: it
# hands DISPLAY and XAUTHORITY to the user's service manager, runs the session target until X ends
# (xinit hangs up the session's process group), then stops the target and takes the display back.
# A session target stopped from elsewhere ends the script the same way.
set -euo pipefail
xinitrc="$1"
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL -- "-$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -f "$work/calls" ] && cat "$work/calls"; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/systemctl" <<'FAKE'
#!/bin/sh
echo "$*" >>"$CALLS"
case "$*" in
  *"start --wait"*) exec sleep 600 ;;  # the session runs until it is stopped or hung up
esac
FAKE
chmod +x "$work/bin/systemctl"
export PATH="$work/bin:$PATH" CALLS="$work/calls" DISPLAY=:42 XAUTHORITY="$work/Xauthority"

wait_calls() {
  local deadline=$((SECONDS + 30))
  until [ -f "$work/calls" ] && [ "$(wc -l <"$work/calls")" -ge "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "expected $1 calls"
    sleep 0.1
  done
}
expect_calls() {
  printf '%s\n' "$@" >"$work/expected"
  diff -u "$work/expected" "$work/calls" || fail "systemctl calls"
}

# 1. X ends: xinit hangs up the client's process group.
setsid "$xinitrc" &
pid=$!
wait_calls 2
kill -HUP -- "-$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the session script ended with $status after the hang-up"
expect_calls "--user import-environment DISPLAY XAUTHORITY" "--user start --wait oblanto-session.target" \
  "--user stop oblanto-session.target" "--user unset-environment DISPLAY XAUTHORITY"

# 2. The session target stopped from elsewhere: the script ends and cleans up all the same.
rm -f "$work/calls"
setsid "$xinitrc" &
pid=$!
wait_calls 2
pkill -TERM -g "$pid" -x sleep
status=0
wait "$pid" || status=$?
pid=""
wait_calls 4
expect_calls "--user import-environment DISPLAY XAUTHORITY" "--user start --wait oblanto-session.target" \
  "--user stop oblanto-session.target" "--user unset-environment DISPLAY XAUTHORITY"
echo "kiosk session: display handed over, session target run until X ends, then stopped and the display taken back"
