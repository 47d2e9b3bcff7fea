#!/usr/bin/env bash
# Under tests/support/with-xvfb, as root: the display's number is this server's alone on the machine.
# Another server started on that number in a network namespace of its own is refused (the lock file
# is held), and a client in a third namespace, which reaches the display by its socket file as a
# player in a namespace of its own does, finds this server.
set -euo pipefail
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null; then
  echo "SKIP: network namespaces need root"
  exit 77
fi
number="${DISPLAY#:}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A refused server ends at once; one that took the number runs until the time-out.
status=0
timeout 20 unshare --net Xvfb ":$number" -screen 0 640x480x24 -nolisten tcp -noreset >"$work/other.log" 2>&1 ||
  status=$?
if [ "$status" = 0 ] || [ "$status" = 124 ]; then
  echo "FAIL: a server in another namespace took display :$number"
  exit 1
fi
size=$(unshare --net sh -c "timeout 20 xdpyinfo -display :$number" | awk '/dimensions:/ {print $2}')
screen="${XVFB_SCREEN:-1920x1080x24}"
if [ "$size" != "${screen%x*}" ]; then
  echo "FAIL: a client in another namespace found a screen of ${size:-nothing} on :$number, not ${screen%x*}"
  exit 1
fi
echo "with-xvfb: display :$number is held by its lock file; another namespace reaches this server by its socket file"
