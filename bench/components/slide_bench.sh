#!/usr/bin/env bash
# Prints the slide benchmarks of the default content: time from process start to its first frame,
# frames dropped over slide changes with transitions, and memory over many slide changes.
#   bench/components/slide_bench.sh [build folder] [first-frame runs] [changes] [seconds per change] [memory changes]
# The first-frame benchmark starts an X server of its own; without a display the others run on a
# private Xvfb server with a black root window.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/default}"
runs="${2:-5}" changes="${3:-1000}" period="${4:-1.1}" memory="${5:-10000}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else XVFB_ARGS="-br" "$root/tests/support/with-xvfb" "$@"; fi
}
"$build/bench/first_frame_bench" "$runs"
run "$build/bench/slide_change_bench" "$changes" "$period" "$memory"
