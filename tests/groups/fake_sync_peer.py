#!/usr/bin/python3
"""A scripted master of a sync group: sends the messages of a script to 239.255.1.10:48500 (TTL 1,
multicast loop on), each built by Python's protobuf runtime from src/groups/model/sync.proto, so
that a slave hears a second implementation of the wire form besides ours and protoc's.

    fake_sync_peer.py <script.json>

The script is a list of steps {"after": seconds since the previous step, "message": {field:
value, ...}} with the proto field names ("action" as a number or its name, "statusid" a list);
"clock" and "uuid" are filled in when a step leaves them out. Prints "sent N" at the end.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import uuid

SOURCE = os.environ.get("OBLANTO_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def generated_module():
    """sync_pb2, generated from the schema into a scratch folder."""
    # Once imported the module is loaded: its scratch folder goes at once.
    with tempfile.TemporaryDirectory(prefix="fake-sync-peer-") as out:
        src = os.path.join(SOURCE, "src")
        subprocess.run(["protoc", "--python_out=" + out, "-I", src, os.path.join(src, "groups", "model", "sync.proto")],
                       check=True)
        sys.path.insert(0, os.path.join(out, "groups", "model"))
        import sync_pb2  # noqa: E402
    return sync_pb2


def build(sync_pb2, fields):
    m = sync_pb2.SyncMessage()
    for name, value in fields.items():
        if name == "statusid":
            m.statusid.extend(value)
        elif name == "action" and isinstance(value, str):
            m.action = sync_pb2.SyncMessage.ActionType.Value(value)
        else:
            setattr(m, name, value)
    if "clock" not in fields:
        m.clock = time.time()
    if "uuid" not in fields:
        m.uuid = str(uuid.uuid4()).upper()
    return m.SerializeToString()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        script = json.load(f)
    sync_pb2 = generated_module()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    sent = 0
    for step in script:
        time.sleep(float(step.get("after", 0)))
        sock.sendto(build(sync_pb2, step["message"]), ("239.255.1.10", 48500))
        sent += 1
    print("sent %d" % sent, flush=True)


if __name__ == "__main__":
    main()
