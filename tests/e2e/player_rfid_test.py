#!/usr/bin/env python3
"""The player program with an RFID reader on a pseudo-terminal admitted as an adapter of vendor
0x0403: once the reader opens, the far end reads the buzzer and range frames; a tag written to
the far end shows the row its data file gives that tag in the fixture's text component.

Usage: player_rfid_test.py <oblanto binary>   (under tests/support/with-xvfb)
"""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, fail, screen_pixels, wait_for  # noqa: E402

FRAMES = bytes.fromhex("bb00cf0003190101ed7e" "bb00b600020a28ea")


def white_points():
    """How many white points the screen shows in the text's frame (rows 35-65 %)."""
    width, height, pixels = screen_pixels()
    count = 0
    for y in range(int(height * 0.35), int(height * 0.65), 3):
        for x in range(0, width, 3):
            i = 3 * (y * width + x)
            if all(c >= 230 for c in pixels[i:i + 3]):
                count += 1
    return count


def main():
    player = sys.argv[1]
    work = tempfile.mkdtemp(prefix="oblanto-rfid-")
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(SOURCE, "tests", "fixtures", "input"), content)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(home, "config", "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"RFIDReaderActive": True}, f)
    reader, device = os.path.join(work, "ttyA"), os.path.join(work, "ttyB")
    socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + reader, "pty,raw,echo=0,link=" + device],
                             stderr=subprocess.DEVNULL)
    if not wait_for(lambda: os.path.exists(reader) and os.path.exists(device), 20):
        fail("socat made no pseudo-terminal pair")
    ports = os.path.join(work, "serial-ports")
    with open(ports, "w", encoding="utf-8") as f:
        f.write(reader + " 0403\n")
    env = dict(os.environ, OBLANTO_HOME=home, OBLANTO_DEFAULT_CONTENT=content, OBLANTO_SERIAL_PORTS=ports,
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log = os.path.join(work, "stderr")
    far = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    with open(log, "wb") as err:
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        # The search finds the adapter within 5 s and opens it at the next 5 s.
        got = b""
        end = time.time() + 40
        while len(got) < len(FRAMES) and time.time() < end:
            ready, _, _ = select.select([far], [], [], 0.5)
            if ready:
                got += os.read(far, 4096)
        if got[:len(FRAMES)] != FRAMES:
            fail("the reader's far end read %s" % got.hex(), log)
        if not wait_for(lambda: white_points() == 0, 20):
            fail("the text shows something before a tag was read", log)
        os.write(far, b"\x02E2801160\x03")
        if not wait_for(lambda: white_points() > 300, 20):
            fail("the tag's row did not come on screen (%d white points)" % white_points(), log)
        if process.poll() is not None:
            fail("the player ended with %s" % process.returncode, log)
    finally:
        os.close(far)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        socat.terminate()
        socat.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    print("RFID reader on a pty: frames read at the far end, the tag's row on screen")


if __name__ == "__main__":
    main()
