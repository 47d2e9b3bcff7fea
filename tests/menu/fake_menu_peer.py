#!/usr/bin/env python3
"""Another player's menu routes as a test wants them: a POST of getMenuInformation answers by its
"target" (ok, notfound, html, noaspect, huge, reset, stall, redirect, cut: the whole answer of ok
announcing 100 bytes more, in one write with its headers, then the end of the connection, and
twenty: 20 entries of 16:9 for the remote menu bench), a POST of play is written down (a play of
the id "stream" answers without end), a GET of getIcon answers a picture. Every request is logged as one JSON line (method, path, Authorization, body) to the log
file.

Usage: fake_menu_peer.py <address> <port> <log file> <picture file>
"""

import json
import os
import socket
import struct
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ADDRESS, PORT, LOG, PICTURE = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


def entry(i, **extra):
    e = {"comment": "c%d" % i, "duration": "00:00:1%d" % i, "name": "Entry %d" % i, "id": "e&%d#" % i,
         "host": "elsewhere.example", "aspectRatio": 0.5625}
    e.update(extra)
    return e


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as written: on a kept connection Nagle's wait for the delayed
    # acknowledgement would add 40 ms to every answer.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def record(self, body):
        with open(LOG, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "authorization": self.headers.get("Authorization"),
                                "body": body.decode(errors="replace")}) + "\n")

    def answer(self, status, body=b"", kind="application/json"):
        self.send_response(status)
        if body:
            self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream(self):
        """An answer without end (up to 1 GiB); once the client stops it, how much went out is
        logged as a STREAMED line."""
        self.close_connection = True
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
        chunk, sent = b" " * 65536, 0
        try:
            while sent < 1 << 30:
                self.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass
        with open(LOG, "a") as f:
            f.write(json.dumps({"method": "STREAMED", "path": self.path, "authorization": None,
                                "body": str(sent)}) + "\n")

    def do_GET(self):
        self.record(b"")
        with open(PICTURE, "rb") as f:
            self.answer(200, f.read(), "image/png")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        if self.path == "/play" and json.loads(body).get("id") == "stream":
            return self.stream()
        if self.path != "/getMenuInformation":
            return self.answer(200)
        target = json.loads(body).get("target")
        if target == "ok":
            return self.answer(200, json.dumps({"headline": "", "items": [entry(1), entry(2)]}).encode())
        if target == "twenty":
            items = [entry(i, id="p%d" % i, aspectRatio=16 / 9) for i in range(20)]
            return self.answer(200, json.dumps({"headline": "Twenty", "items": items}).encode())
        if target == "notfound":
            return self.answer(404)
        if target == "html":
            return self.answer(200, b"<html><body>a player</body></html>", "text/html")
        if target == "noaspect":
            items = [entry(1), entry(2)]
            del items[1]["aspectRatio"]
            return self.answer(200, json.dumps({"headline": "H", "items": items}).encode())
        if target == "huge":
            items = [entry(i % 10, comment="x" * 5000) for i in range(1000)]
            return self.answer(200, json.dumps({"headline": "H", "items": items}).encode())
        if target == "reset":
            # The descriptor itself is closed: closing the socket object alone leaves it open
            # under the handler's files, and the kept connection then waits for the next request.
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            os.close(self.connection.detach())
            return
        if target == "cut":
            body = json.dumps({"headline": "", "items": [entry(1), entry(2)]}).encode()
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                             % (len(body) + 100) + body)
            self.wfile.flush()
            return
        if target == "stall":
            time.sleep(70)
            return self.answer(200)
        if target == "redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.3:8005/getMenuInformation")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.answer(400)


server = ThreadingHTTPServer((ADDRESS, PORT), Handler)
server.daemon_threads = True
print("listening", flush=True)
server.serve_forever()
