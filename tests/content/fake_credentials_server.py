#!/usr/bin/env python3
"""The management server's credential routes, for tests only (Python standard library, loopback).

Serves "/1.0/s3credentials/" and "/1.0/synccredentials/". Every request's form signature is
checked with the openssl command against the player's public key ("RSA PUBLIC KEY" text file given
with --player-key), and every request is appended as one JSON line to the log file. The script
file is read anew for every request:

  {"<route>": [ANSWER, ...]}   consumed in order per route; the last one repeats
  ANSWER = {"status": 200, "payload": {...}}   -> {"payload": "<compact JSON text>"}
         | {"status": 200, "body": "<raw text>"}
         | {"silent": true}                      -> never answers
"""

import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from fake_management_server import verify_player_signature  # noqa: E402

ROUTES = ("/1.0/s3credentials/", "/1.0/synccredentials/")


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.counts = {}
        self.stopping = threading.Event()

    def next_answer(self, route):
        try:
            with open(self.args.script, encoding="utf-8") as f:
                script = json.load(f)
        except (OSError, ValueError):
            script = {}
        answers = script.get(route) or [{"status": 404, "body": "{}"}]
        with self.lock:
            index = self.counts.get(route, 0)
            self.counts[route] = index + 1
        return answers[min(index, len(answers) - 1)]

    def record(self, entry):
        with self.lock, open(self.args.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        state = self.state
        raw = self.rfile.read(int(self.headers.get("Content-Length") or 0)).decode("utf-8", "replace")
        fields = {k: v[0] for k, v in urllib.parse.parse_qs(raw, keep_blank_values=True).items()}
        with open(state.args.player_key, encoding="utf-8") as f:
            player_key = f.read()
        verified = isinstance(fields.get("payload"), str) and verify_player_signature(
            state.args.folder, player_key, fields["payload"].encode("utf-8"), fields.get("signature", ""))
        state.record({"path": self.path, "content_type": self.headers.get("Content-Type"), "raw": raw,
                      "fields": fields, "verified": verified})
        if self.path not in ROUTES:
            return self.send_body(404, "{}")
        answer = state.next_answer(self.path)
        if answer.get("silent"):
            end = time.time() + 3600
            while time.time() < end and not state.stopping.is_set():
                time.sleep(0.05)
            return
        if "payload" in answer:
            body = json.dumps({"payload": json.dumps(answer["payload"], separators=(",", ":"))})
        else:
            body = answer.get("body", "{}")
        self.send_body(int(answer.get("status", 200)), body)

    def send_body(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--player-key", required=True)
    args = parser.parse_args()
    args.folder = os.path.dirname(os.path.abspath(args.log))
    state = State(args)
    Handler.state = state
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        state.stopping.set()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
