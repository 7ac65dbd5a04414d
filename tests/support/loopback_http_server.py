"""What the loopback HTTP test servers share: a quiet handler that writes octet-stream bodies and
reports when a client closes a connection it holds, and a threading server on 127.0.0.1 that prints "PORT <n>" once it listens and ends after a while."""
import http.server
import select
import sys
import threading

REPORT_LOCK = threading.Lock()
# A part of a streamed body: 4096 rounds of 0..250, so that parts repeat the pattern byte i = i % 251.
STREAM_PART = bytes(i % 251 for i in range(251 * 4096))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as the abort tests make it

    def report_close(self, sent):
        """Prints "CLOSED <path> <bytes of body sent>" for the test to read."""
        self.close_connection = True
        with REPORT_LOCK:
            sys.stdout.write("CLOSED %s %d\n" % (self.path, sent))
            sys.stdout.flush()

    def closed_within(self, seconds, sent):
        """Holds the connection open, silent, for the seconds; True, with the close reported, as soon
        as the client closes it."""
        if not select.select([self.connection], [], [], seconds)[0]:
            return False
        try:
            closed = not self.connection.recv(4096)
        except ConnectionResetError:
            closed = True
        if closed:
            self.report_close(sent)
        return closed

    def start(self, length):
        """Sends a 200 status and the headers of an octet-stream body of that length."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def send_stream(self, size, with_length):
        """Sends a body of size bytes, byte i = i % 251, as fast as the client takes it, with a
        Content-Length or without one (then ended by closing); reports a close by the client."""
        if with_length:
            self.start(size)
        else:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
        part = memoryview(STREAM_PART)
        sent = 0
        while sent < size:
            piece = part[:min(len(part), size - sent)]
            try:
                self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError):
                self.report_close(sent)
                return
            sent += len(piece)


def serve(handler, lifetime_s):
    """Serves on a free port of 127.0.0.1 for at most lifetime_s seconds."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Timer(lifetime_s, server.shutdown).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
