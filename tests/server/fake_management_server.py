#!/usr/bin/env python3
"""A stand-in for the management server, for tests only. Python standard library, loopback only.

It checks every player signature with the openssl command (never with the player's own code),
signs its answers with a key of its own, and answers as a script file says. The script file is
read anew for every request, so a test can change the server's behaviour while it runs:

  {"answers": [ANSWER, ...]}   consumed in order; the last one repeats
  {"epoch": N}                 a new value starts the answers from the first again
  ANSWER = {
    "mode": "ok" | "bad_signature" | "tampered" | "unsigned" | "malformed" | "truncated"
            | "status_401" | "status_500" | "empty_204" | "silent" | "huge",
    "delay": seconds before answering (a "late" answer),
    "delay_when_reported": [uuid, ...]  # the delay only for a heartbeat reporting one of these ended
    "payload": {...},          # the signed payload object (default {"tasks": []})
    "payload_text": "...",     # or the exact payload text
    "error": "WORD",           # an error word beside the payload (unsigned, as the server sends it)
    "public_key": true|false,  # send the server key in "public_key" (default true)
  }
  /1.0/pubkey answers {"pubkey": <PEM>} unless the script has "pubkey_mode": "status_401" | "empty".

Other paths (the credentials, settings and upload routes the tasks name) answer from
  "routes": {"/path": [ROUTE_ANSWER, ...]}   consumed in order per path; the last one repeats
  ROUTE_ANSWER = {"status": 200, "json": {...}}       the object as the body
               | {"status": 200, "payload": {...}}    {"payload": "<compact JSON text>"}
               | {"status": 200, "body": "..."}       the text as it is
               | {"status": 503, "body_hex": "3c45..."}  bytes as they are (any, not only UTF-8)
  any of them with "delay": seconds before answering (a server that takes long, or never answers)
A path without answers gets 404. GET requests (the player's object-store client, when the test
points its endpoint here) answer from "get_routes" the same way, by path without the query. Their requests may be JSON, form or multipart bodies; the
"payload" field's signature is checked with the key of the player's last heartbeat, and every
uploaded file part is kept in the log's folder ("saved" in the log line).

Every request is appended as one JSON line to the log file: path, verified, the decoded heartbeat,
the multipart parts and the screenshot's JPEG size.
"""

import argparse
import base64
import email.parser
import email.policy
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOOPBACK = "127.0.0.1"


def run_openssl(args, data=None):
    return subprocess.run(["openssl"] + args, input=data, capture_output=True, check=False)


class ServerKey:
    def __init__(self, folder, key_path=None):
        self.folder = folder
        self.private = key_path or os.path.join(folder, "server.pem")
        if not os.path.exists(self.private):
            r = run_openssl(["genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", self.private])
            if r.returncode != 0:
                raise SystemExit("openssl genpkey failed: " + r.stderr.decode())
        r = run_openssl(["pkey", "-in", self.private, "-pubout"])
        self.public_pem = r.stdout.decode()
        self.lock = threading.Lock()

    def sign(self, data: bytes) -> bytes:
        with self.lock:
            path = os.path.join(self.folder, "to-sign.bin")
            with open(path, "wb") as f:
                f.write(data)
            r = run_openssl(["dgst", "-sha512", "-sign", self.private, path])
            return r.stdout


def verify_player_signature(folder, public_key_text, data: bytes, signature_b64):
    """True when openssl verifies the signature with the player's "RSA PUBLIC KEY" text."""
    try:
        lines = public_key_text.split("\n")
        if len(lines) != 3 or lines[0] != "-----BEGIN RSA PUBLIC KEY-----" or lines[2] != "-----END RSA PUBLIC KEY-----":
            return False
        der = base64.b64decode(lines[1], validate=True)
        signature = base64.b64decode(signature_b64, validate=True)
    except (ValueError, AttributeError):
        return False
    with tempfile.TemporaryDirectory(dir=folder) as tmp:
        paths = {name: os.path.join(tmp, name) for name in ("key.der", "key.pem", "data", "sig")}
        for name, content in (("key.der", der), ("data", data), ("sig", signature)):
            with open(paths[name], "wb") as f:
                f.write(content)
        r = run_openssl(["rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", paths["key.der"], "-pubout",
                         "-out", paths["key.pem"]])
        if r.returncode != 0:
            return False
        r = run_openssl(["dgst", "-sha512", "-verify", paths["key.pem"], "-signature", paths["sig"], paths["data"]])
        return r.returncode == 0 and b"Verified OK" in r.stdout


def jpeg_size(data: bytes):
    """(width, height) from the first start-of-frame marker, or None."""
    if not data.startswith(b"\xff\xd8"):
        return None
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[i + 5:i + 9])
            return [width, height]
        i += 2 + length
    return None


class State:
    def __init__(self, args, key):
        self.args = args
        self.key = key
        self.lock = threading.Lock()
        self.answer_index = 0
        self.epoch = None
        self.route_counts = {}
        self.uploads = 0
        self.player_key = None

    def script(self):
        try:
            with open(self.args.script, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError, TypeError):
            return {}

    def next_answer(self):
        script = self.script()
        answers = script.get("answers") or [{"mode": "ok"}]
        with self.lock:
            if script.get("epoch") != self.epoch:
                self.epoch = script.get("epoch")
                self.answer_index = 0
            answer = answers[min(self.answer_index, len(answers) - 1)]
            self.answer_index += 1
        return answer

    def next_route_answer(self, path, table="routes"):
        answers = (self.script().get(table) or {}).get(path)
        if not answers:
            return None
        with self.lock:
            index = self.route_counts.get((table, path), 0)
            self.route_counts[(table, path)] = index + 1
        return answers[min(index, len(answers) - 1)]

    def save_upload(self, name, content):
        folder = os.path.dirname(os.path.abspath(self.args.log or self.args.folder + "/x"))
        with self.lock:
            self.uploads += 1
            path = os.path.join(folder, "upload-%d-%s" % (self.uploads, name))
        with open(path, "wb") as f:
            f.write(content)
        return path

    def record(self, entry):
        if not self.args.log:
            return
        with self.lock, open(self.args.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state: State = None

    def log_message(self, fmt, *args):  # quiet
        pass

    def read_fields(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        ctype = self.headers.get("Content-Type", "")
        fields, parts = {}, []
        if ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + raw)
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                filename = part.get_filename()
                content = part.get_payload(decode=True) or b""
                info = {"name": name, "filename": filename, "content_type": part.get_content_type()
                        if part.get("Content-Type") else None, "size": len(content)}
                if name == "screenshot":
                    info["jpeg_size"] = jpeg_size(content)
                elif filename:
                    info["saved"] = self.state.save_upload(name, content)
                else:
                    fields[name] = content.decode("utf-8")
                parts.append(info)
        elif ctype.startswith("application/x-www-form-urlencoded"):
            text = raw.decode("utf-8", "replace")
            fields = {k: v[0] for k, v in urllib.parse.parse_qs(text, keep_blank_values=True).items()}
        else:
            try:
                fields = json.loads(raw.decode("utf-8"))
            except ValueError:
                fields = {}
        self.raw = raw
        return fields, parts, ctype, len(raw)

    def send_body(self, status, body: bytes, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        fields, parts, ctype, size = self.read_fields()
        state = self.state
        if self.path.endswith("/1.0/heartbeat"):
            self.heartbeat(state, fields, parts, ctype, size)
        elif self.path.endswith("/1.0/pubkey"):
            self.pubkey(state, fields)
        else:
            self.route(state, fields, parts, ctype)

    def route(self, state, fields, parts, ctype):
        verified = False
        if state.player_key and isinstance(fields, dict) and isinstance(fields.get("payload"), str):
            verified = verify_player_signature(state.args.folder, state.player_key, fields["payload"].encode("utf-8"),
                                               fields.get("signature", ""))
        state.record({"path": self.path, "time": time.time(), "verified": verified, "content_type": ctype,
                      "fields": fields if isinstance(fields, dict) else {}, "parts": parts})
        answer = state.next_route_answer(self.path)
        if answer is None:
            return self.send_body(404, b"{}")
        self.send_route_answer(answer)

    def send_route_answer(self, answer):
        if answer.get("delay"):
            time.sleep(float(answer["delay"]))
        if "json" in answer:
            body = json.dumps(answer["json"]).encode("utf-8")
        elif "payload" in answer:
            body = json.dumps({"payload": json.dumps(answer["payload"], separators=(",", ":"))}).encode("utf-8")
        elif "body_hex" in answer:
            body = bytes.fromhex(answer["body_hex"])
        else:
            body = answer.get("body", "").encode("utf-8")
        try:
            self.send_body(int(answer.get("status", 200)), body, answer.get("content_type", "application/json"))
        except OSError:
            pass  # the client gave up meanwhile

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        self.state.record({"path": path, "method": "GET", "query": urllib.parse.urlsplit(self.path).query,
                           "time": time.time()})
        answer = self.state.next_route_answer(path, "get_routes")
        if answer is None:
            return self.send_body(404, b"")
        self.send_route_answer(answer)

    def heartbeat(self, state, fields, parts, ctype, size):
        text = fields.get("heartbeat")
        verified = False
        if isinstance(fields.get("public_key"), str) and isinstance(text, str):
            verified = verify_player_signature(state.args.folder, fields["public_key"], text.encode("utf-8"),
                                               fields.get("signature", ""))
            state.player_key = fields["public_key"]
        try:
            heartbeat = json.loads(text) if isinstance(text, str) else None
        except ValueError:
            heartbeat = None
        answer = state.next_answer()
        state.record({"path": "/1.0/heartbeat", "time": time.time(), "verified": verified, "fields": sorted(fields),
                      "login": fields.get("login"), "heartbeat": heartbeat, "multipart": ctype.startswith("multipart"),
                      "parts": parts, "size": size, "mode": answer.get("mode", "ok")})
        self.answer(state, answer, heartbeat)

    def answer(self, state, answer, heartbeat=None):
        mode = answer.get("mode", "ok")
        delay = float(answer.get("delay", 0))
        if "delay_when_reported" in answer:
            tasks = (heartbeat or {}).get("tasks") or {}
            if not any((tasks.get(uuid) or {}).get("taskdone", 0) != 0 for uuid in answer["delay_when_reported"]):
                delay = 0
        if mode == "silent":
            delay = max(delay, 3600)
        if delay:
            end = time.time() + delay
            while time.time() < end and not state.stopping.is_set():
                time.sleep(0.05)
            if mode == "silent":
                return
        if mode == "status_500":
            return self.send_body(500, b"<html><body>Internal Server Error</body></html>", "text/html")
        if mode == "empty_204":
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "huge":  # a body over the player's 16 MiB limit
            return self.send_body(200, b"{\"error\":\"" + b"x" * (17 * 1024 * 1024) + b"\"}")
        if mode == "malformed":
            return self.send_body(200, b"{\"payload\": not json")
        if "payload_text" in answer:
            payload_text = answer["payload_text"]
        else:
            payload_text = json.dumps(answer.get("payload", {"tasks": []}), separators=(",", ":"))
        signature = state.key.sign(payload_text.encode("utf-8"))
        if mode == "bad_signature":
            signature = bytes([signature[0] ^ 1]) + signature[1:]
        if mode == "tampered":
            payload_text = payload_text.replace("}", " }", 1)
        body = {"payload": payload_text}
        if mode != "unsigned":
            body["signature"] = base64.b64encode(signature).decode()
        if answer.get("error"):
            body["error"] = answer["error"]
        if answer.get("public_key", True):
            body["public_key"] = state.key.public_pem
        data = json.dumps(body).encode()
        if mode == "truncated":
            data = data[: len(data) // 2]
        status = 401 if mode == "status_401" else 200
        self.send_body(status, data)

    def pubkey(self, state, fields):
        verified = False
        if state.player_key and isinstance(fields.get("payload"), str):
            verified = verify_player_signature(state.args.folder, state.player_key, fields["payload"].encode(),
                                               fields.get("signature", ""))
        state.record({"path": "/1.0/pubkey", "time": time.time(), "verified": verified, "fields": sorted(fields),
                      "payload": fields.get("payload"), "login": fields.get("login")})
        mode = state.script().get("pubkey_mode", "ok")
        if mode == "status_401":
            return self.send_body(401, json.dumps({"pubkey": state.key.public_pem}).encode())
        if mode == "empty":
            return self.send_body(200, b"{}")
        self.send_body(200, json.dumps({"pubkey": state.key.public_pem}).encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", help="the bound port is written here once listening")
    parser.add_argument("--script", default="")
    parser.add_argument("--log", default="")
    parser.add_argument("--key", help="the server's private key (PEM); made there when absent")
    parser.add_argument("--public-key-out", help="the server's public key is written here")
    args = parser.parse_args()

    # Scratch for signing and checking signatures, gone when the server ends, by a TERM too (how
    # the tests stop it).
    folder = tempfile.mkdtemp(prefix="fake-server-")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        serve(args, folder)
    except KeyboardInterrupt:
        pass
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def serve(args, folder):
    args.folder = folder
    key = ServerKey(folder, args.key)
    if args.public_key_out:
        with open(args.public_key_out, "w", encoding="utf-8") as f:
            f.write(key.public_pem)
    state = State(args, key)
    state.stopping = threading.Event()
    Handler.state = state
    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer((LOOPBACK, args.port), Handler)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(str(port))
        os.rename(tmp, args.port_file)
    print(port, flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        state.stopping.set()
        server.server_close()

if __name__ == "__main__":
    sys.exit(main())
