"""What the network tests share: commands with bounded waits, a pair of network namespaces joined
by a veth link, and the monitoring probe that prints one section a line."""
import atexit
import json
import shutil
import signal
import subprocess
import sys
import tempfile

# A test stopped with SIGTERM ends through its clean-up, as one that fails does.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True, timeout=60)


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def scratch_folder(prefix):
    """A scratch folder that goes when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def make_namespaces(ns, peer, here, there):
    """The player's namespace `ns` and `peer`, joined by the veth `here` - `there`; exits the test
    as skipped where the machine gives no namespaces."""
    try:
        run("ip", "netns", "add", ns)
    except subprocess.CalledProcessError as error:
        print("skipped: no network namespaces here:", error.stderr.strip())
        sys.exit(77)
    run("ip", "netns", "add", peer)
    run("ip", "link", "add", here, "netns", ns, "type", "veth", "peer", "name", there, "netns", peer)
    for name in (ns, peer):
        run("ip", "netns", "exec", name, "ip", "link", "set", "lo", "up")


def remove_namespaces(*names):
    for name in names:
        run("ip", "netns", "del", name, check=False)


class Probe:
    """The monitoring probe in namespace `ns`: refresh() answers the section of one refresh."""

    def __init__(self, probe, ns, env, *args):
        self.process = subprocess.Popen(["ip", "netns", "exec", ns, probe, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, env=env)

    def refresh(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            fail("the probe ended")
        return json.loads(line)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
