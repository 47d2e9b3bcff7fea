#!/usr/bin/env python3
"""The player program on one slide with a VAST component whose ad tag starts a chain of more
wrappers than a chain may follow, served by an HTTP server on loopback that counts what it is
asked. The chain is refused; the component must then wait like any failed ad: a component of its
own slide ends no earlier than 10 s after it started, and a continuous one tries again after 3 s.
Each chain is watched for a bounded window after its first request, and the times its first tag
and its last followed tag are asked must stay within what those waits allow (a refused chain was
asked again about three times a second).

Usage: vast_wrapper_chain_test.py <oblanto binary> single|continuous   (under tests/support/with-xvfb)
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_harness import SOURCE, end_processes, fail, wait_for, rerun_in_own_network_namespace  # noqa: E402

WRAPPERS = 8        # more than the five a chain may follow
WINDOW = 30.0       # seconds watched from the first request
# How often the first tag may be asked in the window: once per wait, and at the start once more
# for the copy of the slide made ahead and, continuous, for the next cycle prefetched.
ALLOWED = {"single": int(WINDOW / 10) + 2, "continuous": int(WINDOW / 3) + 3}




class AdServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), AdHandler)
        self.lock = threading.Lock()
        self.asked = []   # (time, path)

    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]

    def wrapper(self, index):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<VAST version="3.0"><Ad id="w%d"><Wrapper>'
                '<AdSystem>chain</AdSystem><VASTAdTagURI><![CDATA[%s/w%d.xml]]></VASTAdTagURI>'
                '<Error><![CDATA[%s/px/error?w=%d&code=[ERRORCODE]]]></Error>'
                '<Creatives><Creative><Linear></Linear></Creative></Creatives></Wrapper></Ad></VAST>'
                % (index, self.base(), index + 1, self.base(), index))


class AdHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.split("?")[0]
        with self.server.lock:
            self.server.asked.append((time.time(), path))
        body, status = b"", 204
        if path.startswith("/w") and path.endswith(".xml"):
            index = int(path[2:-4])
            if index < WRAPPERS:
                body, status = self.server.wrapper(index).encode(), 200
            else:
                status = 404
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def content_with_tag(folder, tag, continuous):
    content = os.path.join(folder, "content")
    shutil.copytree(os.path.join(SOURCE, "examples", "AdDemo", "vast", "content"), content)
    slide = os.path.join(content, "vastdemo", "slides", "vast.xml")
    with open(slide, encoding="utf-8") as f:
        text = f.read().replace("@TAG@", tag)
    text = text.replace('continuous="true"', 'continuous="%s"' % ("true" if continuous else "false"))
    with open(slide, "w", encoding="utf-8") as f:
        f.write(text)
    return content


def main():
    rerun_in_own_network_namespace("OBLANTO_VAST_CHAIN_NETNS")
    player, scenario = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="oblanto-vast-chain-")
    server = AdServer()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    process = None
    try:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        env = dict(os.environ, OBLANTO_HOME=home, XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb",
                   OBLANTO_DEFAULT_CONTENT=content_with_tag(work, server.base() + "/w0.xml", scenario == "continuous"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        stderr = os.path.join(work, "stderr")
        process = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=open(stderr, "wb"))

        def asked(path):
            with server.lock:
                return [t for t, p in server.asked if p == path]

        if not wait_for(lambda: asked("/w0.xml"), 120):
            fail("the player never asked the chain's first tag", stderr)
        start = asked("/w0.xml")[0]
        time.sleep(max(0.0, start + WINDOW - time.time()))
        if process.poll() is not None:
            fail("the player ended while the chain was refused", stderr)
        last_followed = "/w5.xml"   # the sixth document, whose wrapper is the one refused
        first = [t for t in asked("/w0.xml") if t < start + WINDOW]
        print("first tag asked at " + ", ".join("%.2f s" % (t - start) for t in first))
        deepest = [t for t in asked(last_followed) if t < start + WINDOW]
        beyond = asked("/w6.xml")
        errors = [t for t in asked("/px/error") if t < start + WINDOW]
        print("%s: in %.0f s the first tag was asked %d times, %s %d times, beyond it %d, error notices %d"
              % (scenario, WINDOW, len(first), last_followed, len(deepest), len(beyond), len(errors)))
        if not deepest:
            fail("the chain was not followed to its fifth wrapper", stderr)
        if beyond:
            fail("the player followed the chain past five wrappers", stderr)
        if len(first) > ALLOWED[scenario] or len(deepest) > ALLOWED[scenario]:
            fail("a refused chain was asked again too soon: the first tag %d times and the last followed %d times "
                 "in %.0f s, at most %d allowed" % (len(first), len(deepest), WINDOW, ALLOWED[scenario]), stderr)
        print("PASS")
    finally:
        end_processes(process)
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
