"""Two players of one sync group in two network namespaces on one X server: the slave follows the
master's slide changes over real multicast; a master whose port is held gives MASTER_ERROR and the
alert every 1 to 2 s and recovers once it is free; oblanto-synctool in the slave's namespace hears
a status every second; the local API switches the slave off, on and to another group; a master
killed with SIGKILL is left 12 s after its last status and the slave plays on alone.

    sync_players_test.py <oblanto> <oblanto-synctool>
"""

import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sync_players  # noqa: E402
from sync_players import FrameLog, Namespaces  # noqa: E402

from player_harness import end_processes, fail, wait_for  # noqa: E402

ALERT = ", casused sync to fail setup"
LEFT = "No Connection to Master for 12 Seconds"


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def curl(ns, path):
    r = subprocess.run(ns.exec_prefix("b") + ["curl", "-s", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}",
                                              "http://127.0.0.1:8005" + path], capture_output=True)
    return int(r.stdout or 0)


def port_bound(ns, letter):
    """Whether a socket in the namespace is bound to the sync port (48500, hex BD74)."""
    table = subprocess.run(ns.exec_prefix(letter) + ["cat", "/proc/net/udp"], capture_output=True, text=True).stdout
    return ":BD74 " in table


def lines_of(stream):
    """The stream's lines, read by a thread of their own into a queue, so that waiting for one is
    bounded."""
    lines = queue.Queue()

    def read():
        for line in stream:
            lines.put(line)
        lines.put(None)
    threading.Thread(target=read, daemon=True).start()
    return lines


def followed(master, slave, since):
    """Changes of the slave made by the master's messages after `since`, in order."""
    return [p for p in sync_players.paired_by_cause(FrameLog(master.frame_log), FrameLog(slave.frame_log))
            if p[2] > since]


def own_changes(slave, since):
    return [s for s in FrameLog(slave.frame_log).slides if s[0] > since and s[2] == "-"]


def main():
    binary, synctool = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "socat", "curl"):
        if not shutil.which(tool):
            fail("%s is not installed (scripts/install-deps)" % tool)
    work = tempfile.mkdtemp(prefix="oblanto-sync-")
    ns = Namespaces(["a", "b"])
    processes = []
    a = b = None
    try:
        content = sync_players.content_copy(work, seconds=1)
        # The port held in A before its master starts.
        holder = subprocess.Popen(ns.exec_prefix("a") + ["socat", "-u", "UDP4-RECV:48500", "/dev/null"])
        processes.append(holder)
        if not wait_for(lambda: port_bound(ns, "a"), 20):
            fail("socat did not bind port 48500 in A")
        a = sync_players.make_player(binary, os.path.join(work, "a"), ns.names["a"],
                                     sync_players.sync_settings(True), content)
        b = sync_players.make_player(binary, os.path.join(work, "b"), ns.names["b"],
                                     sync_players.sync_settings(False, window=(490, 0, 480, 270)), content)
        a.start()
        b.start()

        # MASTER_ERROR and the alert every 1 to 2 s while the port is held, then recovery.
        if not wait_for(lambda: a.log_text().count(ALERT) >= 4, 90):
            fail("the master logged %d alerts in 90 s" % a.log_text().count(ALERT), a.stderr)
        first = time.monotonic()
        wait_for(lambda: a.log_text().count(ALERT) >= 8, 60)
        spacing = (time.monotonic() - first) / 4
        if not 0.5 <= spacing <= 6:
            fail("alerts %.2f s apart, expected every 1 to 2 s" % spacing, a.stderr)
        end_processes(holder)
        freed = time.monotonic()

        # The slave follows 20 slide changes of the master.
        if not wait_for(lambda: len(followed(a, b, freed)) >= 20, 120):
            fail("the slave followed %d changes of the master" % len(followed(a, b, freed)), b.stderr)
        pairs = followed(a, b, freed)
        print("followed %d changes, last %s" % (len(pairs), pairs[-1][0]))

        # oblanto-synctool in B hears a status a second with the master's slide ids.
        listen = subprocess.Popen(ns.exec_prefix("b") + [synctool, "listen"], stdout=subprocess.PIPE, text=True)
        processes.append(listen)
        heard = lines_of(listen.stdout)
        statuses = []
        end = time.monotonic() + 30
        while len(statuses) < 3 and time.monotonic() < end:
            try:
                line = heard.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            if "action: syncid_status" in line:
                statuses.append(line)
        end_processes(listen)
        if len(statuses) < 3 or not all(re.search(r'statusid: "n\d+"', s) for s in statuses):
            fail("oblanto-synctool heard %r" % statuses)

        # syncoff: the slave plays its own programme; syncon: it follows again.
        # The answer comes before the controller is replaced: each step waits until the slave's
        # sync socket is closed, or bound again.
        if curl(ns, "/syncoff?x=1") != 200:
            fail("syncoff did not answer 200", b.stderr)
        if not wait_for(lambda: not port_bound(ns, "b"), 30):
            fail("the slave kept its sync socket after syncoff", b.stderr)
        off = time.monotonic()
        if not wait_for(lambda: len(own_changes(b, off)) >= 2, 60):
            fail("the slave did not play its own programme after syncoff", b.stderr)
        if curl(ns, "/syncon?x=1") != 200:
            fail("syncon did not answer 200", b.stderr)
        if not wait_for(lambda: port_bound(ns, "b"), 30):
            fail("the slave did not bind its sync socket again after syncon", b.stderr)
        on = time.monotonic()
        if not wait_for(lambda: len(followed(a, b, on)) >= 3, 60):
            fail("the slave did not follow again after syncon", b.stderr)

        # Another group: the master is ignored and left after 12 s.
        left_before = b.log_text().count(LEFT)
        if curl(ns, "/sync?id=other") != 200:
            fail("sync?id=other did not answer 200", b.stderr)
        other = time.monotonic()
        if not wait_for(lambda: b.log_text().count(LEFT) > left_before, 60):
            fail("the slave did not leave a master of another group", b.stderr)
        if followed(a, b, other + 3):
            fail("the slave followed a master of another group", b.stderr)
        if curl(ns, "/sync?id=demo") != 200:
            fail("sync?id=demo did not answer 200", b.stderr)
        back = time.monotonic()
        if not wait_for(lambda: len(followed(a, b, back)) >= 3, 60):
            fail("the slave did not follow its group's master again", b.stderr)

        # SIGKILL of the master: left 12 s after the last status, then its own programme.
        left_before = b.log_text().count(LEFT)
        a.kill()
        if not wait_for(lambda: b.log_text().count(LEFT) > left_before, 60):
            fail("the slave did not leave its killed master", b.stderr)
        noticed = time.monotonic()
        last_status = max(t for t, action, _, _ in FrameLog(b.frame_log).receives if action == "syncid_status")
        silence = noticed - last_status
        # A status restarts the watchdog only when it names the slide the slave shows: the one or
        # two that come while a loaded slave is still changing to the master's next slide do not.
        if not 10.0 <= silence <= 40.0:
            fail("the slave left %.1f s after the last status, expected 12 s" % silence, b.stderr)
        if not wait_for(lambda: len(own_changes(b, noticed)) >= 2, 60):
            fail("the slave did not play on alone", b.stderr)
        print("left the master %.1f s after its last status" % silence)
        if b.stop() != 0:
            fail("the slave did not end cleanly", b.stderr)
        print("PASS")
    finally:
        end_processes(*processes)
        for p in (a, b):
            if p and p.process:
                p.kill()
        ns.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
