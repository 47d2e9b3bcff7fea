#!/usr/bin/env python3
"""oblanto-adtool vast-parse on the VAST fixtures: an in-line ad's parts, its creatives in play
order with their media and planned events, a wrapper's tag, and a file that is no XML refused.

Usage: vast_parse_test.py <oblanto-adtool binary>
"""

import os
import subprocess
import sys

SOURCE = os.environ.get("OBLANTO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "vast")


def parse(tool, name):
    return subprocess.run([tool, "vast-parse", os.path.join(FIXTURES, name)], capture_output=True, text=True,
                          timeout=60)


def main():
    tool = sys.argv[1]
    out = parse(tool, "inline.xml")
    lines = out.stdout.splitlines()
    expected = [
        "ad ad-1",
        "inline system=Loopback title=Test card",
        "  impression http://127.0.0.1/px/imp1",
        "  impression http://127.0.0.1/px/imp2",
        "  creative sequence=0 (not linear)",
        "  creative sequence=2 duration=20",
        "    media type=video/mp4 width=640 height=360 bitrate=800 delivery=progressive http://127.0.0.1/media/card.mp4",
        "    media type=video/mp4 width=- height=- bitrate=- delivery=- -",
        "    event start at 0 http://127.0.0.1/px/start",
        "    event firstQuartile at 5 http://127.0.0.1/px/q1",
        "    event progress at 5 http://127.0.0.1/px/p25",
        "    event progress at 7 http://127.0.0.1/px/p7",
    ]
    if out.returncode != 0:
        print("FAIL: inline.xml:", out.stderr)
        return 1
    missing = [line for line in expected if line not in lines]
    if missing:
        print("FAIL: inline.xml lacks", missing, "in", lines)
        return 1
    if lines.index("  creative sequence=0 (not linear)") > lines.index("  creative sequence=2 duration=20"):
        print("FAIL: creatives are not in play order:", lines)
        return 1
    wrapper = parse(tool, "wrapper.xml")
    if wrapper.returncode != 0 or not any(line.startswith("wrapper ") and " tag=http" in line
                                          for line in wrapper.stdout.splitlines()):
        print("FAIL: wrapper.xml:", wrapper.stdout, wrapper.stderr)
        return 1
    broken = parse(tool, "not_xml.txt")
    if broken.returncode != 1 or "failed" not in broken.stderr:
        print("FAIL: not_xml.txt:", broken.returncode, broken.stdout, broken.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
