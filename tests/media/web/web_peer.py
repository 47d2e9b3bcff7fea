#!/usr/bin/env python3
"""The web peers of the web component's tests, on 127.0.0.1 only: a main and a second plain HTTP
server and a TLS server (its certificate made by openssl req -x509), all serving one folder and
sharing one record of the requests they saw.

  /basic/...    Basic authentication for the user and password given; 401 otherwise
  /missing      404 with a blue page
  /redirect     302 to the second server's /basic/, by the name localhost (another site)
  /hang         never answers
  POST any      recorded, answered with a small page
  /__log        the record as JSON: [{server, method, path, authorization, body}]

Prints "ports <main> <second> <tls>" once all three listen."""
import argparse
import base64
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

LOG = []
LOCK = threading.Lock()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def handler(label, folder, expected, second_port):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=folder, **k)

        def log_message(self, *args):
            pass

        def record(self, body=""):
            with LOCK:
                LOG.append({"server": label, "method": self.command, "path": self.path,
                            "authorization": self.headers.get("Authorization", ""), "body": body})

        def answer(self, status, html, headers=()):
            data = html.encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/__log":
                with LOCK:
                    data = json.dumps(LOG)
                self.answer(200, data)
                return
            self.record()
            if self.path.startswith("/basic"):
                if self.headers.get("Authorization", "") == expected:
                    self.answer(200, "<html><body style='margin:0;background:#00ff00'>welcome</body></html>")
                else:
                    self.answer(401, "<html><body>who?</body></html>", [("WWW-Authenticate", 'Basic realm="test"')])
                return
            if self.path == "/missing":
                self.answer(404, "<html><body style='margin:0;background:#0000ff'>missing</body></html>")
                return
            if self.path == "/redirect":
                self.send_response(302)
                self.send_header("Location", "http://localhost:%d/basic/" % second_port[0])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path == "/hang":
                time.sleep(3600)
                return
            super().do_GET()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            body = self.rfile.read(length).decode("utf-8", "replace")
            self.record(body)
            self.answer(200, "<html><body style='margin:0;background:#ffff00'>posted</body></html>")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", default="ann")
    parser.add_argument("--password", default="it's secret")
    args = parser.parse_args()
    expected = "Basic " + base64.b64encode((args.user + ":" + args.password).encode()).decode()
    second_port = [0]
    main_server = Server(("127.0.0.1", 0), handler("main", args.folder, expected, second_port))
    second = Server(("127.0.0.1", 0), handler("second", args.folder, expected, second_port))
    second_port[0] = second.server_address[1]
    tls = Server(("127.0.0.1", 0), handler("tls", args.folder, expected, second_port))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    # The context holds the key pair once loaded: its files go at once.
    with tempfile.TemporaryDirectory(prefix="web-peer-") as keys:
        key, cert = os.path.join(keys, "key.pem"), os.path.join(keys, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        context.load_cert_chain(cert, key)
    tls.socket = context.wrap_socket(tls.socket, server_side=True)
    for s in (main_server, second, tls):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("ports %d %d %d" % (main_server.server_address[1], second.server_address[1], tls.server_address[1]), flush=True)
    try:
        sys.stdin.read()  # until the test closes our input or ends us
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
