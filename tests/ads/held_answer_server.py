#!/usr/bin/env python3
"""An address whose answer waits: each GET notes its path in <folder>/arrived, then waits until
<folder>/go exists (at most 60 s) before it answers 200 with no body. Prints "port N" once it
listens on 127.0.0.1."""
import http.server
import os
import sys
import time

FOLDER = sys.argv[1]


class Held(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(FOLDER, "arrived"), "a") as arrived:
            arrived.write(self.path + "\n")
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(FOLDER, "go")) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Held)
print("port", server.server_address[1], flush=True)
server.serve_forever()
