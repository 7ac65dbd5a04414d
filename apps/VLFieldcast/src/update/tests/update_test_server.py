"""Loopback HTTP server for the updater tests: serves the files of the folder given as the first
argument and prints "PORT <n>" once it listens.

Paths: /<file>               the file, 404 when missing
       /hang/<anything>      no answer; the connection is held open for 20 s
       /stall/<file>         headers, 50 bytes of the file, 50 more 300 ms later, then silence for 20 s
       /slow/<ms>/<file>     the file after a pause of <ms> milliseconds
       /pour/<length>/<n>    <n> bytes at once, announced with the length given ("none": no
                             length, "chunked": one chunk), then silence for 20 s
       /stream/<length>/<n>  <n> bytes as fast as the client takes them, with a Content-Length
                             ("length") or without ("none"); /stream/<length>/<n>.sig?sig=<k>: <k>
                             zero bytes (64 when not given), a signature that does not hold

When the client closes a connection that /hang, /stall, /pour or /stream holds open, the server prints
"CLOSED <path> <bytes>" at once: the request's path with its query, and the bytes of the body it had
sent on that connection."""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 5, "tests", "support"))
import loopback_http_server  # noqa: E402

LIFETIME_S = 300
HOLD_S = 20
ROOT = sys.argv[1]


class Handler(loopback_http_server.Handler):
    def read(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def send_body(self, data):
        self.start(len(data))
        self.wfile.write(data)
        self.wfile.flush()

    def send_part(self, data):
        """Sends part of a held body; False, with the close reported, when the client has gone."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.report_close(self.sent)
            return False
        self.sent += len(data)
        return True

    def send_stalling(self, data):
        self.start(len(data))
        # Two parts apart, so that the client's progress reports (at most one per 100 ms) see one.
        if self.send_part(data[:50]) and not self.closed_within(0.3, self.sent) and self.send_part(data[50:100]):
            self.closed_within(HOLD_S, self.sent)

    def send_pouring(self, length, count):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        if length == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif length != "none":
            self.send_header("Content-Length", length)
        self.end_headers()
        data = b"<feed>" + b"c" * (count - 6)
        if self.send_part(b"%x\r\n%s\r\n" % (count, data) if length == "chunked" else data):
            self.closed_within(HOLD_S, self.sent)

    def do_GET(self):
        self.sent = 0
        parts = self.path.split("?")[0].strip("/").split("/")
        if parts[0] == "hang":
            self.closed_within(HOLD_S, self.sent)
            return
        if parts[0] == "stall":
            data = self.read(parts[-1])
            if data is not None:
                self.send_stalling(data)
                return
        elif parts[0] == "pour" and len(parts) == 3:
            self.send_pouring(parts[1], int(parts[2]))
            return
        elif parts[0] == "stream" and len(parts) == 3:
            if parts[2].endswith(".sig"):
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                self.send_body(bytes(int(query.get("sig", ["64"])[0])))
            else:
                self.send_stream(int(parts[2]), parts[1] != "none")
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


if __name__ == "__main__":
    loopback_http_server.serve(Handler, LIFETIME_S)
