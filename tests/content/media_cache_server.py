#!/usr/bin/env python3
"""The far end of the media-cache tests, on 127.0.0.1 and a free port (printed as "port N").

/echo/<name>   200, the body names the path and query it was asked for
/missing/<name> 404 with a small body
/silent/<name> accepts the request and answers nothing until the client gives up (at most 30 s)
/count         how many requests for /echo/ arrived so far
/trickle/<name> 200 with 1800 bytes in 18 pieces a quarter of a second apart (4.5 s in all)
/stall/<name>  200 announcing 1800 bytes, sends 100 and then nothing until the client gives up
/cut/<name>    200 announcing 1800 bytes, sent in one write with the first 100 of them, then the end
               of the connection (headers, part of the body and the close arrive together)
"""
import http.server
import socketserver
import sys
import threading
import time

counts = {"echo": 0}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def start(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def send(self, data):
        """False once the client has gone."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return True
        except OSError:
            return False

    def do_GET(self):
        if self.path.startswith("/echo/"):
            with lock:
                counts["echo"] += 1
            time.sleep(0.2)  # two quick asks overlap with this one
            self.answer(200, "echo " + self.path)
        elif self.path.startswith("/missing/"):
            self.answer(404, "no such file")
        elif self.path.startswith("/silent/"):
            end = time.time() + 30
            while time.time() < end:
                time.sleep(0.1)
        elif self.path.startswith("/trickle/"):
            self.start(1800)
            for _ in range(18):
                if not self.send(b"t" * 100):
                    return
                time.sleep(0.25)
        elif self.path.startswith("/stall/"):
            self.start(1800)
            self.send(b"s" * 100)
            end = time.time() + 30
            while time.time() < end:
                time.sleep(0.1)
        elif self.path.startswith("/cut/"):
            self.send(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1800\r\n\r\n"
                      + b"c" * 100)
            self.close_connection = True
        elif self.path == "/count":
            with lock:
                self.answer(200, str(counts["echo"]))
        else:
            self.answer(404, "unknown")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    # Ends by itself however the test goes.
    threading.Timer(300, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
