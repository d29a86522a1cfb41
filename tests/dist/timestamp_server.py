#!/usr/bin/env python3
"""A throw-away RFC 3161 time-stamping server on the loopback address, for
the signed release's test: answers each request with `openssl ts -reply`
under the TSA configuration it is given, and prints its port once it
listens. It stops after a bounded number of requests or when killed.

    timestamp_server.py OPENSSL_TS_CONFIG MAX_REQUESTS
"""
import http.server
import subprocess
import sys
import tempfile

config = sys.argv[1]
left = int(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global left
        left -= 1
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as folder:
            with open(folder + "/query", "wb") as f:
                f.write(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", folder + "/query", "-out", folder + "/reply"],
                capture_output=True)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(folder + "/reply", "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
while left > 0:
    server.handle_request()
