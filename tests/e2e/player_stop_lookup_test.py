#!/usr/bin/env python3
"""A host-name lookup that never gets its answer does not hold the player's stop: a controller
whose top peer is set by a host name asks that peer to clear at its end, and the name's resolver
(on the loopback of the test's own network namespace, named by a resolv.conf of the test's own
mount namespace) takes every question and answers none. The player ends in order, before its
termination watchdog would end it.

Usage: player_stop_lookup_test.py <oblanto binary>   (under tests/support/with-xvfb, as root)
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import Player, fail, wait_for  # noqa: E402

MARKER = "OBLANTO_STOP_LOOKUP_INSIDE"


def rerun_with_silent_resolver(work):
    """Runs this script again in network and mount namespaces of its own, where /etc/resolv.conf
    names only 127.0.0.1."""
    resolv = os.path.join(work, "resolv.conf")
    with open(resolv, "w") as f:
        f.write("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n")
    script = ('ip link set lo up && mount --make-rprivate / && mount --bind "$RESOLV" /etc/resolv.conf'
              ' && exec "$0" "$@"')
    env = dict(os.environ, **{MARKER: "1", "RESOLV": resolv, "WORK": work})
    result = subprocess.run(["unshare", "--net", "--mount", "sh", "-c", script, sys.executable,
                             os.path.abspath(sys.argv[0])] + sys.argv[1:], env=env)
    return result.returncode


def silent_resolver():
    """Takes the questions on 127.0.0.1:53 and answers none; gives the count of questions."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 53))
    asked = [0]

    def take():
        while True:
            try:
                sock.recvfrom(4096)
            except OSError:
                return
            asked[0] += 1

    threading.Thread(target=take, daemon=True).start()
    return sock, asked


def inside(binary, work):
    sock, asked = silent_resolver()
    player = Player(binary, os.path.join(work, "player"), None,
                    settings={"flingoType": "controller", "flingoIPTop": "peer.oblanto-test.example",
                              "advancedLogging": True})
    try:
        player.start()
        if not wait_for(lambda: "Oblanto" in player.log_text() and player.process.poll() is None, 90):
            fail("the player did not start", player.stderr)
        # Up long enough for its window: the stop is what is looked at.
        wait_for(lambda: False, 5)
        player.stop(limit=60)
        log = player.log_text()
        if "teardown did not end" in log or "orderly stop did not end" in log:
            fail("the stop waited for the lookup until the watchdog ended it", player.stderr)
        if "Oblanto stopped" not in log:
            fail("the player did not stop in order", player.stderr)
        if asked[0] == 0:
            fail("the peer's name was never looked up: the stop asked nothing of the resolver", player.stderr)
    finally:
        player.kill()
        sock.close()


def main():
    binary = sys.argv[1]
    if os.environ.get(MARKER) == "1":
        inside(binary, os.environ["WORK"])
        return
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("SKIP: needs root and unshare for namespaces of its own")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="oblanto-stop-lookup-")
    try:
        status = rerun_with_silent_resolver(work)
        if status != 0:
            sys.exit(status)
        print("the player stopped in order while its peer's name waited for a resolver that never answers")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
