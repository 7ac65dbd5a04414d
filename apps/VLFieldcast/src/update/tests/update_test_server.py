"""Loopback HTTP server for the updater tests: serves the files of the folder given as the first
argument and prints "PORT <n>" once it listens.

Paths: /<file>               the file, 404 when missing
       /hang/<anything>      no answer for 20 s
       /stall/<file>         headers, 50 bytes of the file, 50 more 300 ms later, then silence for 20 s
       /slow/<ms>/<file>     the file after a pause of <ms> milliseconds"""
import http.server
import os
import sys
import threading
import time

LIFETIME_S = 300
ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as the abort tests make it

    def read(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def send_body(self, data):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def send_stalling(self, data):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        # Two pieces apart, so that the client's progress reports (at most one per 100 ms) see one.
        self.wfile.write(data[:50])
        self.wfile.flush()
        time.sleep(0.3)
        self.wfile.write(data[50:100])
        self.wfile.flush()
        time.sleep(20)

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        if parts[0] == "hang":
            time.sleep(20)
            return
        if parts[0] == "stall":
            data = self.read(parts[-1])
            if data is not None:
                self.send_stalling(data)
                return
        elif parts[0] == "slow" and len(parts) == 3:
            time.sleep(int(parts[1]) / 1000.0)
            data = self.read(parts[2])
            if data is not None:
                self.send_body(data)
                return
        elif len(parts) == 1:
            data = self.read(parts[0])
            if data is not None:
                self.send_body(data)
                return
        self.send_error(404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Timer(LIFETIME_S, server.shutdown).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
