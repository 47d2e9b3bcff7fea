#!/usr/bin/env python3
"""oblanto-adtool on tests/fixtures/ads/broadcast.xml: the plan of 2025-03-10 in New York is the
same on every run, opens with a placeholder to 06:00 local and closes with one to midnight (its
end checked against coreutils' date); Berlin's plan holds the same loops at Berlin's 06:00. Under faketime, started at 05:59:55 New York time with the monotonic
clocks left real, `run` announces the 06:00 play at once and makes it current at 06:00.

Usage: adtool_test.py <oblanto-adtool binary>
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get("OBLANTO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ORDERS = os.path.join(SOURCE, "tests", "fixtures", "ads", "broadcast.xml")
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def epoch(zone, local):
    out = subprocess.run(["date", "-d", local, "+%s"], env=dict(os.environ, TZ=zone), capture_output=True, text=True,
                         check=True)
    return int(out.stdout)


def plan(tool, zone, env):
    out = subprocess.run([tool, "plan", "--date", "2025-03-10", "--tz", zone, "--groups", "dg-east,pg-lobby", ORDERS],
                         capture_output=True, text=True, env=env, timeout=120)
    if out.returncode != 0:
        fail("plan in %s: %s" % (zone, out.stderr))
    lines = out.stdout.splitlines()
    if not lines or not lines[-1].startswith("sha256 "):
        fail("plan in %s ends without its digest: %r" % (zone, lines[-3:]))
    return lines[:-1], lines[-1]


def fields(line):
    """(local date text, seconds, media name) of an element line."""
    parts = [p.strip() for p in line.split(" - ")]
    return parts[0], float(parts[1]), parts[3]


def check_plans(tool, env):
    lines, digest = plan(tool, "America/New_York", env)
    again, digest_again = plan(tool, "America/New_York", env)
    if (lines, digest) != (again, digest_again):
        fail("two plans of the same day differ")
    first, last = fields(lines[0]), fields(lines[-1])
    if first != ("2025-03-10T00:00:00.000", 6 * 3600.0, "Still Image"):
        fail("the day opens with %r, not a placeholder to 06:00" % (first,))
    if fields(lines[1])[0] != "2025-03-10T06:00:00.000":
        fail("the loops start at %s" % fields(lines[1])[0])
    closing = epoch("America/New_York", last[0].replace("T", " ")[:19]) + last[1]
    if last[2] != "Still Image" or closing != epoch("America/New_York", "2025-03-11 00:00"):
        fail("the day closes with %r, not a placeholder to midnight" % (last,))
    loops = [l for l in lines if fields(l)[2] != "Still Image"]
    if len(loops) < 64 * 3:
        fail("%d plays in sixteen hours of loops" % len(loops))
    berlin, berlin_digest = plan(tool, "Europe/Berlin", env)
    if [l for l in berlin if fields(l)[2] != "Still Image"] != loops:
        fail("Berlin's loops differ from New York's")
    if fields(berlin[1])[0] != "2025-03-10T06:00:00.000":
        fail("Berlin's loops start at %s" % fields(berlin[1])[0])
    print("plans: %d lines, %s; Berlin %s" % (len(lines), digest, berlin_digest))


def check_run(tool, env):
    if not os.path.exists(FAKETIME):
        fail("libfaketime is missing (scripts/install-deps installs faketime)")
    run_env = dict(env, LD_PRELOAD=FAKETIME, FAKETIME="@2025-03-10 05:59:55", FAKETIME_DONT_FAKE_MONOTONIC="1",
                   TZ="America/New_York")
    process = subprocess.Popen([tool, "run", "--tz", "America/New_York", "--groups", "dg-east,pg-lobby", ORDERS],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=run_env, text=True)
    events, buffer, end = [], "", time.time() + 90
    try:
        while time.time() < end:
            ready, _, _ = select.select([process.stdout], [], [], 0.5)
            if not ready:
                if process.poll() is not None:
                    break
                continue
            chunk = os.read(process.stdout.fileno(), 65536).decode()
            if not chunk:
                break
            buffer += chunk
            *done, buffer = buffer.split("\n")
            events += done
            if any(" current 2025-03-10T06:00:00.000 " in e for e in events):
                break
    finally:
        process.kill()
        process.wait()
    # The start resets (a long placeholder without date), then the opening placeholder plays.
    opening = [e for e in events[:3] if " current 2025-03-10T00:00:00.000 " in e]
    if not opening:
        fail("run did not start on the opening placeholder: %r" % events[:3])
    if not opening[0].startswith("2025-03-10T05:59:5"):
        fail("faketime did not set the clock: %r" % opening[0])
    preload = [e for e in events if " preload 2025-03-10T06:00:00.000 " in e]
    if not preload or not preload[0].startswith("2025-03-10T05:59:5"):
        fail("the 06:00 play was not announced at once: %r" % events[:5])
    current = [e for e in events if " current 2025-03-10T06:00:00.000 " in e]
    if not current:
        fail("the 06:00 play never became current: %r" % events[-5:])
    # Made current by a timer on the real monotonic clock, at the faked 06:00.
    if not current[0].startswith("2025-03-10T06:00:0"):
        fail("the 06:00 play became current at %s" % current[0][:23])
    print("run: %d events, the 06:00 play current at %s" % (len(events), current[0][:23]))


def main():
    tool = sys.argv[1]
    home = tempfile.mkdtemp(prefix="oblanto-adtool-")
    # The tool's run makes a scratch folder in TMPDIR, and the test ends it with SIGKILL.
    env = dict(os.environ, OBLANTO_HOME=home, TMPDIR=home)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        check_plans(tool, env)
        check_run(tool, env)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
