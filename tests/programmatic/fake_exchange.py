#!/usr/bin/env python3
"""A stand-in for the VIOOH exchange on 127.0.0.1, for tests and the ad demo.

It serves the creatives manifest (GET /manifest/...), answers bids (POST /v1/players/creative)
and takes proofs of play (POST /v1/events/pops/<market>) as a control file says; the file is read
again at every request, so a test changes the exchange's behaviour by rewriting it:

  {"manifest": {"status": 200, "body": {...} or "raw": "text"},
   "bids": [{"status": 200, "body": {...}}, {"status": 204}, ...],   # in turn; the last repeats
   "cycle": false,                                                   # true: the bids go round
   "pop": {"status": 200, "body": {"status": "OK"}}}

Every request is appended to the log as one JSON line: method, path, headers, body, and "check",
the verdict of an independent reader of the message shapes ("ok" or what is wrong).

Usage: fake_exchange.py --control FILE --log FILE [--port N] [--port-file FILE]
"""

import argparse
import datetime
import http.server
import json
import re
import socketserver
import sys
import threading

BID_KEYS = {"asset_uuid": str, "playId": str, "playDurationMillis": int, "market": str}
POP_KEYS = {"timestamp": str, "asset_uuid": str, "digital_player_uuid": str, "creative_uuid": str,
            "duration_millis": int, "campaign_ref": str, "play_id": str}
TIMESTAMP = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2})$")


def typed(value, kind):
    if kind is int:
        return isinstance(value, int) and not isinstance(value, bool)
    return isinstance(value, kind)


def check_bid(body):
    try:
        bid = json.loads(body)
    except ValueError:
        return "not JSON"
    if not isinstance(bid, dict) or set(bid) != set(BID_KEYS):
        return "not an object with exactly " + ", ".join(sorted(BID_KEYS))
    for key, kind in BID_KEYS.items():
        if not typed(bid[key], kind):
            return key + " has the wrong type"
    prefix = bid["asset_uuid"] + "_"
    if not bid["playId"].startswith(prefix):
        return "playId does not begin with the asset id"
    try:
        float(bid["playId"][len(prefix):])
    except ValueError:
        return "playId does not end in seconds"
    return "ok"


def check_pop(body):
    try:
        pops = json.loads(body)
    except ValueError:
        return "not JSON"
    if not isinstance(pops, list) or len(pops) != 1:
        return "not an array of one record"
    pop = pops[0]
    if not isinstance(pop, dict) or set(pop) != set(POP_KEYS):
        return "not an object with exactly " + ", ".join(sorted(POP_KEYS))
    for key, kind in POP_KEYS.items():
        if not typed(pop[key], kind):
            return key + " has the wrong type"
    if not TIMESTAMP.match(pop["timestamp"]):
        return "timestamp is not date, time with milliseconds and offset"
    try:
        stamp = datetime.datetime.fromisoformat(pop["timestamp"].replace("Z", "+00:00"))
    except ValueError:
        return "timestamp does not read"
    if stamp.utcoffset() is None:
        return "timestamp has no offset"
    if pop["asset_uuid"] != pop["digital_player_uuid"]:
        return "asset_uuid and digital_player_uuid differ"
    return "ok"


class Exchange(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    lock = threading.Lock()
    bids_answered = 0

    def log_message(self, *args):
        pass

    def control(self):
        try:
            with open(self.server.control_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self, body, check):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("utf-8", "replace"), "check": check}
        with Exchange.lock, open(self.server.log_file, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self, spec):
        status = int(spec.get("status", 200))
        if "raw" in spec:
            payload = spec["raw"].encode("utf-8")
        elif "body" in spec and status != 204:
            payload = json.dumps(spec["body"]).encode("utf-8")
        else:
            payload = b""
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", spec.get("type", "application/json"))
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if status != 204:
            self.wfile.write(payload)

    def do_GET(self):
        self.record(b"", "ok")
        if self.path.startswith("/manifest/"):
            self.answer(self.control().get("manifest", {"status": 404}))
        else:
            self.answer({"status": 404})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        control = self.control()
        if self.path.startswith("/v1/players/creative"):
            self.record(body, check_bid(body))
            bids = control.get("bids") or [{"status": 204}]
            with Exchange.lock:
                turn = Exchange.bids_answered % len(bids) if control.get("cycle") else min(
                    Exchange.bids_answered, len(bids) - 1)
                Exchange.bids_answered += 1
            self.answer(bids[turn])
        elif self.path.startswith("/v1/events/pops/"):
            self.record(body, check_pop(body))
            self.answer(control.get("pop", {"status": 200, "body": {"status": "OK"}}))
        else:
            self.record(body, "unknown path")
            self.answer({"status": 404})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--control", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Exchange)
    server.control_file = args.control
    server.log_file = args.log
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w", encoding="utf-8") as f:
            f.write(str(port))
        import os
        os.replace(args.port_file + ".tmp", args.port_file)
    print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
