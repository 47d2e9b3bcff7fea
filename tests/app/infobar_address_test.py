#!/usr/bin/env python3
"""The address the info bar shows, read by the player's own sources inside a network namespace of
the test's own: "0.0.0.0" while the namespace has only its loopback, the veth address once it has
one with a default route, the link's IPv6 one when that goes, and "0.0.0.0" again with the link
down.

Usage: infobar_address_test.py <infobar_probe>   (as root)
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "monitoring"))
from namespace_harness import Probe, fail, make_namespaces, remove_namespaces, run, scratch_folder  # noqa: E402

probe = sys.argv[1]
tag = str(os.getpid())
ns, peer = "oblbar" + tag, "oblbpeer" + tag
here, there = "vb" + tag, "vq" + tag


def in_ns(name, *args, check=True):
    return run("ip", "netns", "exec", name, *args, check=check)


make_namespaces(ns, peer, here, there)
try:
    home = scratch_folder("oblanto-infobar-address-")
    managed = os.path.join(home, "managed.json")
    with open(managed, "w") as f:
        f.write('{"MDMSerial": "ADDRESS-TEST"}')
    reader = Probe(probe, ns, dict(os.environ, OBLANTO_HOME=home, OBLANTO_MANAGED_CONFIG=managed))
    first = reader.refresh()
    if first["address"] != "0.0.0.0":
        fail("with only a loopback the address is %s" % first["address"])
    if first["serial"] != "ADDRESS-TEST":
        fail("the serial number read is %s" % first["serial"])

    in_ns(ns, "ip", "addr", "add", "10.78.0.1/24", "dev", here)
    in_ns(peer, "ip", "addr", "add", "10.78.0.2/24", "dev", there)
    in_ns(ns, "ip", "link", "set", here, "up")
    in_ns(peer, "ip", "link", "set", there, "up")
    in_ns(ns, "ip", "route", "add", "default", "via", "10.78.0.2")
    # Until the kernel calls the link running (bounded).
    deadline = time.monotonic() + 30
    address = None
    while time.monotonic() < deadline:
        address = reader.refresh()["address"]
        if address == "10.78.0.1":
            break
        time.sleep(0.1)
    if address != "10.78.0.1":
        fail("with the veth address the info bar reads %s" % address)

    # Without its IPv4 address the link-local IPv6 one of the link is the other family's.
    in_ns(ns, "ip", "addr", "del", "10.78.0.1/24", "dev", here)
    if not reader.refresh()["address"].startswith("fe80::"):
        fail("without its IPv4 address the info bar reads %s" % reader.refresh()["address"])
    in_ns(ns, "ip", "link", "set", here, "down")
    if reader.refresh()["address"] != "0.0.0.0":
        fail("with the link down the info bar still reads %s" % reader.refresh()["address"])
    reader.close()
    print("OK")
finally:
    remove_namespaces(ns, peer)
