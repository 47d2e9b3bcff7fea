#!/usr/bin/env python3
"""The management cloud's web proxy as a double, for tests only: HTTPS on 127.0.0.1 with the test's
certificate. A POST to /1.0/proxy/ carries {"login", "payload", "signature"}; the double keeps the
payload text (payload.txt), the base64-decoded signature (sig.bin), the login and the request's
headers in its folder, then fetches the payload's "url" with its "method" as a proxy would and
answers with what came back. It prints its port on the first line.

usage: fake_web_proxy.py FOLDER CERT KEY
"""

import json
import base64
import os
import ssl
import sys
import urllib.request
import urllib.error
from http.server import BaseHTTPRequestHandler, HTTPServer

folder, cert, key = sys.argv[1:4]


class Proxy(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        n = len([f for f in os.listdir(folder) if f.startswith("request-")])
        with open(os.path.join(folder, "request-%d.json" % n), "wb") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items()),
                                "body": body.decode("utf-8", "replace")}).encode())
        if self.path != "/1.0/proxy/":
            self.send_response(404)
            self.end_headers()
            return
        try:
            request = json.loads(body)
            payload = request["payload"]
            with open(os.path.join(folder, "payload.txt"), "wb") as f:
                f.write(payload.encode())
            with open(os.path.join(folder, "sig.bin"), "wb") as f:
                f.write(base64.b64decode(request["signature"]))
            with open(os.path.join(folder, "login.txt"), "w") as f:
                f.write(request["login"])
            target = json.loads(payload)
            with urllib.request.urlopen(urllib.request.Request(target["url"], method=target["method"]),
                                        timeout=10) as answer:
                status, data = answer.status, answer.read()
        except urllib.error.HTTPError as e:
            status, data = e.code, e.read()
        except Exception as e:  # noqa: BLE001 - a double answers 400 to what it cannot read
            status, data = 400, str(e).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = HTTPServer(("127.0.0.1", 0), Proxy)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
