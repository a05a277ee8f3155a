#!/usr/bin/env python3
"""An HTTP server for the tests, on 127.0.0.1 only: it serves a folder as python3 -m http.server does, plus
a few answers no honest server gives, and can speak TLS with a certificate the test made.

  /_endless                  200 without a length, then zeros until the client hangs up
  /_short?sent=N&length=M    200 announcing M bytes, then N bytes and the connection closed
  /_redirect?to=URL          302 to URL

Each of them also answers under a name of the test's below it (/_short/setup.tar.gz?sent=N&length=M), for
a client that saves the answer under the last part of the address.

Prints "Serving HTTP on 127.0.0.1 port <port>" once it listens; stops on SIGTERM.
"""

import argparse
import functools
import http.server
import signal
import ssl
import sys
import urllib.parse

CHUNK = b"\0" * 65536


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        special = {"/_endless": self.endless, "/_short": self.short, "/_redirect": self.redirect}
        first = "/" + url.path.split("/")[1]
        if first in special:
            try:
                special[first](query)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            self.close_connection = True
        else:
            super().do_GET()

    def endless(self, query):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        while True:
            self.wfile.write(CHUNK)

    def short(self, query):
        sent, length = int(query["sent"]), int(query["length"])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(b"x" * sent)
        self.wfile.flush()

    def redirect(self, query):
        self.send_response(302)
        self.send_header("Location", query["to"])
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--directory", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"Serving HTTP on 127.0.0.1 port {server.server_address[1]} ...", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
