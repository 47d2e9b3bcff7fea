#!/usr/bin/env python3
"""Every read of a file in src/ goes through the one reader of regular files (base/file_text.h,
or base/logging/own_file.h that logs what it cannot read), bounded and opened without blocking: a
FIFO, a folder or a device where the player's own files lie must never hold a thread or fill its
memory. A raw std::ifstream, a QFile opened for reading, an fopen or an open(2) for reading is
refused outside the files listed here, each with why its reads may stay as they are. A listed file
that no longer reads raw is refused too, so that the list stays short.

Usage: check_file_reads.py <src folder>
"""

import os
import re
import sys

# path under src/ -> why its raw reads may stay
ALLOWED = {
    "base/file_text.cpp": "the reader itself",
    "base/atomic_file.cpp": "the atomic writer syncs the folder and the temporary it has just written",
    "base/settings/settings_file.cpp": "the settings' lock file, opened for its lock, never read",
    "platform/instance_lock.cpp": "the instance lock, opened for its lock, and the kernel's /proc",
    "platform/crash_frame_names.cpp": "the program's modules, opened without blocking, regular ones only",
    "platform/fatal_signal_crash_reporter.cpp": "the crash folder, opened as a folder",
    "platform/login_item_systemd.cpp": "the kernel's /proc/self/cgroup",
    "platform/identity/platform_identity.cpp": "the system's machine id and the kernel's /sys",
    "platform/machine/power_backend_linux.cpp": "the kernel's /proc/net/route",
    "platform/computer_name/computer_name.cpp": "the system's /etc/machine-info",
    "base/time_zone/system_time_zone.cpp": "the system's /etc/timezone",
    "platform/launcher/process_app_launcher.cpp": "the system's installed desktop entries",
    "app/player_services.cpp": "the installation's update key under /etc",
    "platform/update/detached_signature.cpp": "the update archive just downloaded, streamed through the check",
    "api/http_api_server.cpp": "part of a content file, streamed as the connection takes it",
    "core/play_log/play_log_file.cpp": "the play log's own files, a prefix of the one it is writing",
    "programmatic/viooh_creative_cache.cpp": "a stored creative (content), streamed through its checksum",
    "media/web/web_view_model.cpp": "the program's own Qt resources",
    "media/web/web_engine/plugin/web_engine_plugin.cpp": "the program's own Qt resources",
    "input/serial_port_catalog.cpp": "a port list named by the environment",
    "ads/tool/oblanto_adtool.cpp": "a command-line tool reading the file its user names",
}

STREAM = re.compile(r"\bstd::(?:i|)fstream\b|(?<![:\w])ifstream\b")
FOPEN = re.compile(r"\bfopen\s*\([^;]*\"r")
OPEN_FOR_READING = re.compile(r"::open\s*\([^;]*\bO_RD(?:ONLY|WR)\b")
QFILE_NAMED = re.compile(r"\bQFile\s+(\w+)\s*[({]|(\w+)\s*=\s*std::make_(?:unique|shared)<QFile>")
QFILE_READ_MODE = re.compile(r"(?:QIODevice|QFile)::(?:ReadOnly|ReadWrite)")


def raw_reads(text):
    """(line number, line) of each raw read in a source's text."""
    lines = text.splitlines()
    names = {m.group(1) or m.group(2) for m in QFILE_NAMED.finditer(text)}
    opened = re.compile(r"\b(?:%s)\s*(?:\.|->)\s*open\s*\(" % "|".join(map(re.escape, names))) if names else None
    found = []
    for number, line in enumerate(lines, 1):
        code = line.split("//", 1)[0]
        if STREAM.search(code) or FOPEN.search(code) or OPEN_FOR_READING.search(code):
            found.append((number, line.strip()))
        elif opened and opened.search(code) and QFILE_READ_MODE.search(code):
            found.append((number, line.strip()))
    return found


def main():
    src = sys.argv[1]
    faults = []
    reading = set()
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src)
            with open(path, encoding="utf-8") as f:
                found = raw_reads(f.read())
            if not found:
                continue
            reading.add(relative)
            if relative not in ALLOWED:
                faults += ["src/%s:%d: a raw read; use readOwnFile or readFileText: %s" % (relative, n, line)
                           for n, line in found]
    faults += ["src/%s: listed as reading raw, but it no longer does; take it off the list" % path
               for path in sorted(set(ALLOWED) - reading)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
