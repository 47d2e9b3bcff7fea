#!/usr/bin/env python3
"""The network keys inside a network namespace of the test's own: a veth pair with IPv4 and IPv6
addresses and a default route. The interface keys must agree with `ip -j addr`, and after a
10 MB transfer with socat the sending rate must be the bytes over the time within 10 %."""
import ipaddress
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from namespace_harness import Probe, fail, make_namespaces, remove_namespaces, run, scratch_folder  # noqa: E402

probe = sys.argv[1]
tag = str(os.getpid())
ns, peer = "oblmon" + tag, "oblpeer" + tag
here, there = "vm" + tag, "vp" + tag


def in_ns(name, *args, check=True):
    return run("ip", "netns", "exec", name, *args, check=check)


make_namespaces(ns, peer, here, there)
try:
    in_ns(ns, "ip", "addr", "add", "10.77.0.1/24", "dev", here)
    in_ns(ns, "ip", "addr", "add", "fd77::1/64", "dev", here, "nodad")
    in_ns(peer, "ip", "addr", "add", "10.77.0.2/24", "dev", there)
    in_ns(ns, "ip", "link", "set", here, "up")
    in_ns(peer, "ip", "link", "set", there, "up")
    in_ns(ns, "ip", "route", "add", "default", "via", "10.77.0.2")
    # Until the link is up on both sides (bounded).
    for _ in range(100):
        if in_ns(ns, "ping", "-c", "1", "-W", "1", "10.77.0.2", check=False).returncode == 0:
            break
        time.sleep(0.1)

    home = scratch_folder("oblanto-network-namespace-")
    env = dict(os.environ, OBLANTO_HOME=home, QT_QPA_PLATFORM="offscreen")
    player = Probe(probe, ns, env)

    def refresh():
        return player.refresh(), time.monotonic()

    first, _ = refresh()
    second, t2 = refresh()
    # 10 MB from the player's namespace to the peer.
    sink = subprocess.Popen(["ip", "netns", "exec", peer, "socat", "-u", "TCP-LISTEN:7777,reuseaddr", "OPEN:/dev/null"])
    for _ in range(100):
        if "7777" in in_ns(peer, "ss", "-ltn").stdout:
            break
        time.sleep(0.1)
    sent = 10 * 1024 * 1024
    subprocess.run(f"head -c {sent} /dev/zero | ip netns exec {ns} socat -u - TCP:10.77.0.2:7777", shell=True,
                   check=True, timeout=60)
    sink.wait(timeout=30)
    time.sleep(max(0.0, 3.0 - (time.monotonic() - t2)))
    third, t3 = refresh()
    player.close()

    truth = json.loads(in_ns(ns, "ip", "-j", "addr").stdout)
    ours = {third[k]: k[: -len("name")] for k in third if k.startswith("network_") and k.endswith("_name")}
    checked = 0
    for link in truth:
        name = link["ifname"]
        if name == "lo":
            if name in ours:
                fail("the loopback is reported")
            continue
        if name not in ours:
            fail(f"{name} missing from {sorted(ours)}")
        p = ours[name]
        v4 = [a for a in link["addr_info"] if a["family"] == "inet"]
        v6 = [a["local"] for a in link["addr_info"] if a["family"] == "inet6"]
        if third.get(p + "ip4") != v4[0]["local"]:
            fail(f"{p}ip4 {third.get(p + 'ip4')} != {v4[0]['local']}")
        mask = str(ipaddress.IPv4Network(f"0.0.0.0/{v4[0]['prefixlen']}").netmask)
        if third.get(p + "subnet") != mask:
            fail(f"{p}subnet {third.get(p + 'subnet')} != {mask}")
        if third.get(p + "ip6", "").split("%")[0] not in v6:
            fail(f"{p}ip6 {third.get(p + 'ip6')} not in {v6}")
        if third.get(p + "mac") != link["address"]:
            fail(f"{p}mac {third.get(p + 'mac')} != {link['address']}")
        if third.get(p + "router") != "10.77.0.2":
            fail(f"{p}router {third.get(p + 'router')}")
        checked += 1
    if checked != 1:
        fail(f"{checked} interfaces checked")
    if third["network_0_ip4"] != "10.77.0.1":
        fail(f"network_0_ip4 {third['network_0_ip4']}")

    p = ours[here]
    elapsed = t3 - t2
    counted = third[p + "totalout"] - second[p + "totalout"]
    if counted < sent:
        fail(f"{counted} bytes counted, {sent} sent")
    expected = counted / elapsed
    rate = third.get(p + "out")
    if rate is None or abs(rate - expected) > 0.1 * expected:
        fail(f"out rate {rate} B/s, bytes over time {expected:.0f} B/s")
    if abs(rate - sent / elapsed) > 0.1 * (sent / elapsed):
        fail(f"out rate {rate} B/s against {sent / elapsed:.0f} B/s sent")
    if p + "in" in first:
        fail("a rate before two readings")
    print(f"ok: {here} out {rate} B/s over {elapsed:.2f} s, {counted} bytes counted for {sent} sent")
finally:
    remove_namespaces(ns, peer)
