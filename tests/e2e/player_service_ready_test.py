#!/usr/bin/env python3
"""The player program tells the service manager that started it (systemd's notify protocol: one
"READY=1" datagram to the socket NOTIFY_SOCKET names) once its window is on screen, from its own
process, and only once; a player that cannot start (no display) ends without telling it, so the
unit's start fails. The socket is a real datagram socket as systemd makes it, a path or an abstract
name, and the sender's process id is read from the kernel's credentials.

Usage: player_service_ready_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import Player, fail, wait_for  # noqa: E402

NO_DISPLAY_EXIT_STATUS = 78


def notify_socket(address):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(address)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
    sock.settimeout(0.2)
    return sock


def receive(sock):
    """(text, sender pid) of the next datagram, None when none came."""
    try:
        data, ancillary, _, _ = sock.recvmsg(4096, socket.CMSG_SPACE(struct.calcsize("iII")))
    except socket.timeout:
        return None
    pid = 0
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS:
            pid = struct.unpack("iII", value[:struct.calcsize("iII")])[0]
    return data.decode(errors="replace"), pid


def window_viewable():
    result = subprocess.run(["xwininfo", "-name", "Oblanto"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, timeout=20)
    return result.returncode == 0 and "IsViewable" in result.stdout


def started(binary, work, name, address, printed):
    sock = notify_socket(address)
    player = Player(binary, os.path.join(work, name), None)
    player.env["NOTIFY_SOCKET"] = printed
    try:
        player.start()
        deadline = time.time() + 90
        message = None
        while message is None and time.time() < deadline and player.process.poll() is None:
            message = receive(sock)
        if message is None:
            fail("%s: the service manager was not told the player is up (player %s)"
                 % (name, player.process.poll()), player.stderr)
        # The window is on screen when the notice comes.
        if not window_viewable():
            fail("%s: the player said it is up before its window showed" % name, player.stderr)
        text, pid = message
        if text != "READY=1" or pid != player.process.pid:
            fail("%s: the notice was %r from process %d, not READY=1 from the player %d"
                 % (name, text, pid, player.process.pid), player.stderr)
        # Only once: nothing more while the slides play on.
        end = time.time() + 5
        while time.time() < end:
            more = receive(sock)
            if more is not None:
                fail("%s: a second notice %r from process %d" % (name, more[0], more[1]), player.stderr)
        if player.stop() != 0:
            fail("%s: the player did not end in order" % name, player.stderr)
    finally:
        player.kill()
        sock.close()


def no_display(binary, work, address):
    sock = notify_socket(address)
    player = Player(binary, os.path.join(work, "no-display"), None)
    player.env["NOTIFY_SOCKET"] = address
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        player.env.pop(name, None)
    try:
        player.start()
        status = player.process.wait(timeout=60)
        if status != NO_DISPLAY_EXIT_STATUS:
            fail("without a display the player ended with %s, not %d" % (status, NO_DISPLAY_EXIT_STATUS),
                 player.stderr)
        message = receive(sock)
        if message is not None:
            fail("a player without a display told the service manager %r" % (message[0],))
    finally:
        player.kill()
        sock.close()


def main():
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-service-ready-")
    try:
        path = os.path.join(work, "notify")
        started(binary, work, "path", path, path)
        abstract = "oblanto-test-notify-%d" % os.getpid()
        started(binary, work, "abstract", "\0" + abstract, "@" + abstract)
        no_display(binary, work, os.path.join(work, "notify-no-display"))
        print("READY=1 once from the player when its window showed (a path and an abstract socket); "
              "none from a player without a display")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
