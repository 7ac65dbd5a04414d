"""Loopback HTTP server for the downloader tests. Prints "PORT <n>" once it listens.

Paths: /data/<size>?chunk=<bytes>&delay=<ms>  200 with Content-Length, body byte i = i % 251
       /unsized/<size>?chunk=<bytes>  the same body without Content-Length, ended by closing
       /stall    200 with Content-Length 1000, 10 bytes twice 200 ms apart, then silence for 10 s
       /drop     200 with Content-Length 1000, 100 bytes, then the connection closes
       /empty    200 with an empty body
       /stream/<size>?length=<yes|no>  the body as fast as the client takes it, with or without
                 Content-Length (then ended by closing); byte i = i % 251
       anything else: 404 Not Found

When the client closes a connection that /stall or /stream holds open, the server prints
"CLOSED <path> <bytes>" at once: the request's path with its query, and the bytes of the body it had
sent on that connection."""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 3, "tests", "support"))
import loopback_http_server  # noqa: E402

LIFETIME_S = 120


def body(size):
    return bytes(i % 251 for i in range(size))


class Handler(loopback_http_server.Handler):
    def send_stalling(self):
        self.start(1000)
        sent = 0
        for pause in (0.2, 10):
            try:
                self.wfile.write(body(10))
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                self.report_close(sent)
                return
            sent += 10
            if self.closed_within(pause, sent):
                return

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path.startswith("/data/"):
            size = int(url.path[len("/data/"):])
            chunk = int(query.get("chunk", [size or 1])[0])
            delay = int(query.get("delay", [0])[0]) / 1000.0
            data = body(size)
            self.start(size)
            for i in range(0, size, chunk):
                if i and delay:
                    time.sleep(delay)
                self.wfile.write(data[i:i + chunk])
                self.wfile.flush()
        elif url.path.startswith("/unsized/"):
            size = int(url.path[len("/unsized/"):])
            chunk = int(query.get("chunk", [size or 1])[0])
            data = body(size)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            for i in range(0, size, chunk):
                self.wfile.write(data[i:i + chunk])
                self.wfile.flush()
        elif url.path.startswith("/stream/"):
            size = int(url.path[len("/stream/"):])
            self.send_stream(size, query.get("length", ["yes"])[0] == "yes")
        elif url.path == "/stall":
            self.send_stalling()
        elif url.path == "/drop":
            self.start(1000)
            self.wfile.write(body(100))
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/empty":
            self.start(0)
        else:
            self.send_error(404)


if __name__ == "__main__":
    loopback_http_server.serve(Handler, LIFETIME_S)
