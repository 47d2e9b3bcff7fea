#!/usr/bin/env python3
"""A dimmer-like device for the demo slider, on loopback: GET /get answers the level (0-100) as a
bare number, /get.json as {"level": n}, /get.newline as the number and a line break, /get.html as a
web page; /set?value=n stores n and prints it. Every request needs Basic authentication with the
given user and password (401 otherwise), except with --no-auth. /redirect sends a 302 to the
address given by --redirect; /fail answers 500. With --log each request is printed as a JSON line
(path, whether it was authorised, the header's presence) for tests; the port (0 picks one) is
printed first as "port N"."""

import argparse
import base64
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=8099)
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default="slider")
    parser.add_argument("--no-auth", action="store_true")
    parser.add_argument("--level", type=float, default=30)
    parser.add_argument("--redirect", default="")
    parser.add_argument("--log", action="store_true")
    args = parser.parse_args()
    state = {"level": args.level}
    expected = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()

    def number(value):
        return f"{value:g}"

    class Device(BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def answer(self, status, body, kind="text/plain"):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            if status == 401:
                self.send_header("WWW-Authenticate", 'Basic realm="device"')
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            header = self.headers.get("Authorization")
            authorised = args.no_auth or header == expected
            parts = urlsplit(self.path)
            if args.log:
                print(json.dumps({"path": self.path, "authorised": authorised, "header": header is not None}),
                      flush=True)
            if not authorised:
                return self.answer(401, "unauthorised")
            level = state["level"]
            if parts.path == "/get":
                return self.answer(200, number(level))
            if parts.path == "/get.json":
                return self.answer(200, json.dumps({"level": level}), "application/json")
            if parts.path == "/get.newline":
                return self.answer(200, number(level) + "\n")
            if parts.path == "/get.html":
                return self.answer(200, "<html><body>level</body></html>", "text/html")
            if parts.path == "/fail":
                return self.answer(500, "failed")
            if parts.path == "/redirect" and args.redirect:
                self.send_response(302)
                self.send_header("Location", args.redirect)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            if parts.path == "/set":
                values = parse_qs(parts.query).get("value")
                try:
                    state["level"] = float(values[0])
                except (TypeError, ValueError):
                    return self.answer(400, "no value")
                if not args.log:
                    print(f"level {number(state['level'])}", flush=True)
                return self.answer(200, "ok")
            return self.answer(404, "not found")

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Device)
    print(f"port {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
