#!/usr/bin/python3
"""The keys NetworkManager adds, with python-dbusmock's NetworkManager on a private bus: the
configuration method of a wired interface (a veth in the test's own namespace) and a Wi-Fi
device with its access point. NetworkManager going away leaves the section whole."""
import os
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from namespace_harness import Probe, fail, make_namespaces, remove_namespaces, run, scratch_folder  # noqa: E402

probe = sys.argv[1]
tag = str(os.getpid())
ns, peer = "oblnm" + tag, "oblnmp" + tag
here, there = "nm" + tag, "np" + tag


make_namespaces(ns, peer, here, there)
work = scratch_folder("oblanto-network-manager-")
processes = []
try:
    run("ip", "netns", "exec", ns, "ip", "addr", "add", "10.78.0.1/24", "dev", here)
    run("ip", "netns", "exec", ns, "ip", "link", "set", here, "up")
    run("ip", "netns", "exec", peer, "ip", "link", "set", there, "up")

    # A private bus on a socket file (an abstract socket would not reach into the namespace).
    address = f"unix:path={work}/bus"
    bus_daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={address}"])
    processes.append(bus_daemon)
    # The socket file appears when the daemon binds it, a moment before it listens: wait until
    # a connection is taken.
    bus = None
    for _ in range(300):
        try:
            bus = dbus.bus.BusConnection(address)
            break
        except dbus.exceptions.DBusException:
            time.sleep(0.1)
    if bus is None:
        fail("the private bus did not answer within 30 s")
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, DBUS_SESSION_BUS_ADDRESS=address)
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"], env=env)
    processes.append(mock)
    for _ in range(100):
        if bus.name_has_owner("org.freedesktop.NetworkManager"):
            break
        time.sleep(0.1)
    nm = dbus.Interface(bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop"), "org.freedesktop.DBus.Mock")
    settings = dbus.Interface(bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings"),
                              "org.freedesktop.NetworkManager.Settings")
    wired = nm.AddEthernetDevice("wired0", here, 100)
    wired_connection = settings.AddConnection(dbus.Dictionary({
        "connection": dbus.Dictionary({"id": "wired", "uuid": "0c8c05e6-7a3d-4b55-9c1b-3f0f4b8a2e11",
                                        "type": "802-3-ethernet"}, signature="sv"),
        "ipv4": dbus.Dictionary({"method": "manual"}, signature="sv")}, signature="sa{sv}"))
    nm.AddActiveConnection([wired], wired_connection, "/", "wiredactive", 2)
    wifi = nm.AddWiFiDevice("wifi0", "wlan0", 100)
    # PSK key management in both the WPA and the RSN flags (the mock sets both alike).
    ap = nm.AddAccessPoint(wifi, "ap0", "Café", "00:11:22:33:44:55", 2, 5180, 54000, 82, 0x100)
    wifi_connection = nm.AddWiFiConnection(wifi, "cafe", "Café", "wpa-psk")
    nm.AddActiveConnection([wifi], wifi_connection, ap, "wifiactive", 2)

    home = os.path.join(work, "home")
    os.makedirs(home)
    player = Probe(probe, ns, dict(env, OBLANTO_HOME=home, QT_QPA_PLATFORM="offscreen"), "--network-manager")
    processes.append(player.process)
    section = player.refresh()
    names = {section[k]: k[: -len("name")] for k in section if k.startswith("network_") and k.endswith("_name")}
    if here not in names:
        fail(f"{here} not among {sorted(names)}")
    expected = {names[here] + "dhcp4": "manual", "wifi_0_name": "wlan0", "wifi_0_ssid": "Café",
                "wifi_0_bssid": "00:11:22:33:44:55", "wifi_0_security": "WPAPersonalMixed", "wifi_0_channel": 36,
                "wifi_0_channel_band": "5Ghz", "wifi_0_tx": 5.4}
    for key, value in expected.items():
        if section.get(key) != value:
            fail(f"{key} is {section.get(key)!r}, not {value!r}")

    # NetworkManager goes away: the section still comes; the method it told is now unknown, so
    # its key is sent empty.
    mock.terminate()
    mock.wait(timeout=30)
    after = player.refresh()
    if after.get(names[here] + "dhcp4") != "" or after.get(names[here] + "name") != here:
        fail(f"after NetworkManager left: {after.get(names[here] + 'dhcp4')!r}")
    player.close()
    print("ok: method, Wi-Fi name, security, channel and rate from NetworkManager")
finally:
    for p in processes:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
    remove_namespaces(ns, peer)
