#!/usr/bin/env python3
"""A plain HTTP server for tests that serves one folder and redirects: GET /redirect?to=<address>
answers 301 (or the status given as &status=) with that Location. GET /cut (or /cut.<extension>)
answers a whole small body but announces 1,000 bytes, headers and body in one write, and ends the connection: an answer
cut short of its length whose body alone would pass for whole. Prints "port N" once it listens.

Usage: redirecting_http_server.py <port, 0 for any> <folder> [bind address, 127.0.0.1 by default]"""
import http.server
import socketserver
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/redirect":
            query = urllib.parse.parse_qs(parts.query)
            self.send_response(int(query.get("status", ["301"])[0]))
            self.send_header("Location", query["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts.path == "/cut" or parts.path.startswith("/cut."):
            body = b"<rss/>"
            self.close_connection = True
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 1000\r\n\r\n" + body)
            self.wfile.flush()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    bind = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    server = Server((bind, port), lambda *a, **k: Handler(*a, directory=folder, **k))
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
