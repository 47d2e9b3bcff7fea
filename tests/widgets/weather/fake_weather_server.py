#!/usr/bin/env python3
"""A stand-in for the weather service on 127.0.0.1, for tests and the demo.

It answers GET /api/v1/weather/<language>/<latitude>/<longitude>?dataSets=<list> when the
request carries "Authorization: Bearer <token>", with the fixture of the asked data sets:
"currentWeather" gives current.json, "forecastDaily,currentWeather" daily.json and
"forecastHourly,currentWeather" hourly.json. A malformed path or query gets 400, a missing or
wrong token 401.

What it does instead is read from --mode-file at every request (absent: "ok"): "401", "500",
"empty" ({}), "slow" (the answer after --slow seconds), "silent" (never an answer), "huge" (10 MB
of JSON), "condition:<code>" (the fixture with <code> as the current condition). Every request is appended to --requests as one JSON line: path, query, authorization.
With --shift-days the forecast days move so that the first one is today (UTC days).

Prints "port <n>" once it listens. Standard library only.
"""

import argparse
import datetime
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

PATH = re.compile(r"^/api/v1/weather/([A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*)/(-?\d+\.\d+(?:e-?\d+)?)/(-?\d+\.\d+(?:e-?\d+)?)$")
FIXTURES = {
    "currentWeather": "current.json",
    "forecastDaily,currentWeather": "daily.json",
    "forecastHourly,currentWeather": "hourly.json",
}


def parse_args():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--token", required=True)
    p.add_argument("--fixtures", default=os.path.join(here, "..", "..", "fixtures", "weather"))
    p.add_argument("--mode-file")
    p.add_argument("--requests")
    p.add_argument("--slow", type=float, default=5.0)
    p.add_argument("--shift-days", action="store_true")
    return p.parse_args()


ARGS = parse_args()
LOCK = threading.Lock()


def mode():
    if not ARGS.mode_file:
        return "ok"
    try:
        with open(ARGS.mode_file) as f:
            return f.read().strip() or "ok"
    except OSError:
        return "ok"


def shifted(document):
    daily = document.get("forecastDaily")
    if not daily:
        return document
    today = datetime.datetime.now(datetime.timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
    for i, day in enumerate(daily.get("days", [])):
        start = today + datetime.timedelta(days=i)
        day["forecastStart"] = start.strftime("%Y-%m-%dT%H:%M:%SZ")
        day["forecastEnd"] = (start + datetime.timedelta(days=1)).strftime("%Y-%m-%dT%H:%M:%SZ")
    return document


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        authorization = self.headers.get("Authorization", "")
        if ARGS.requests:
            with LOCK, open(ARGS.requests, "a") as f:
                f.write(json.dumps({"path": parts.path, "query": parts.query, "authorization": authorization}) + "\n")
        if not PATH.match(parts.path) or not parts.query.startswith("dataSets="):
            return self.send(400, b'{"reason": "MALFORMED_REQUEST"}')
        sets = parts.query[len("dataSets="):]
        if sets not in FIXTURES:
            return self.send(400, b'{"reason": "UNKNOWN_DATA_SET"}')
        if authorization != "Bearer " + ARGS.token:
            return self.send(401, b'{"reason": "NOT_ENABLED"}')
        m = mode()
        if m == "401":
            return self.send(401, b'{"reason": "NOT_ENABLED"}')
        if m == "500":
            return self.send(500, b'{"reason": "SERVER_ERROR"}')
        if m == "empty":
            return self.send(200, b"{}")
        if m == "silent":
            time.sleep(3600)
            return
        if m == "huge":
            filler = json.dumps({"filler": "x" * (10 * 1024 * 1024)}).encode()
            return self.send(200, filler)
        if m == "slow":
            time.sleep(ARGS.slow)
        with open(os.path.join(ARGS.fixtures, FIXTURES[sets])) as f:
            document = json.load(f)
        if ARGS.shift_days:
            document = shifted(document)
        if m.startswith("condition:"):
            document["currentWeather"]["conditionCode"] = m[len("condition:"):]
        self.send(200, json.dumps(document).encode())


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", ARGS.port), Handler)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
