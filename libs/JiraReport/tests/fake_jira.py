#!/usr/bin/env python3
"""A fake issue server on loopback for the filing tests.

Usage: fake_jira.py SCENARIO LOG_FILE
Prints its port on the first line, then serves until killed (at most 120 s). Every request is
appended to LOG_FILE as one JSON line: method, path, headers, and the form fields it carried
(url-encoded or multipart, parsed with the standard library). The end of each streamed answer is
printed as one JSON line: path, bytes sent, whether the client closed the connection first, and
the seconds it lasted."""
import email.parser
import email.policy
import hashlib
import http.server
import json
import socket
import sys
import threading
import time
import urllib.parse

SCENARIO = sys.argv[1]
LOG = sys.argv[2]
TOKEN = "TOKEN-42"
lock = threading.Lock()
uploads = [0]
# Scenarios whose answer to a form is a redirection: (path, scenario) -> Location.
REDIRECTS = {
    ("/login.jsp", "redirect-login"): "/secure/Dashboard.jspa",
    ("/login.jsp", "stream-after-redirect"): "/secure/Dashboard.jspa",
    ("/login.jsp", "redirect-loop"): "/hops?n=11",
    ("/login.jsp", "offsite-redirect"): "http://127.0.0.2:9/elsewhere",
    ("/secure/CreateIssueDetails.jspa", "create-via-page"): "/secure/IssueCreated.jspa",
    ("/secure/CreateIssueDetails.jspa", "create-dashboard"): "/secure/Dashboard.jspa",
    ("/secure/CreateIssueDetails.jspa", "create-offsite-issue"): "http://127.0.0.2:9/browse/CRASH-1",
}
# Scenarios whose answer to one request is streamed: scenario -> (method, path, status, headers).
STREAMS = {
    "stream-login": ("GET", "/login.jsp", 200, ()),
    "stream-redirect": ("POST", "/login.jsp", 302, (("Location", "/secure/Dashboard.jspa"),)),
    "stream-after-redirect": ("GET", "/secure/Dashboard.jspa", 200, ()),
    "stream-upload": ("POST", "/secure/AttachTemporaryFile.jspa", 200, ()),
    "stream-create": ("POST", "/secure/CreateIssueDetails.jspa", 200, ()),
}
# A streamed answer: 512 MiB in chunks of 1 MiB, as fast as the client takes them, with a pause
# after every 64 MiB, so that it lasts at least 3.5 s; cut at 30 s. The small send buffer keeps
# the bytes counted as sent close to what the client has received.
STREAM_CHUNK = 1 << 20
STREAM_CHUNKS = 512
STREAM_BURST = 64
STREAM_PAUSE = 0.5
STREAM_SECONDS = 30
STREAM_SEND_BUFFER = 256 * 1024


def parse_fields(content_type, body):
    if content_type.startswith("multipart/form-data"):
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
        fields = []
        for part in message.iter_parts():
            data = part.get_payload(decode=True) or b""
            entry = {"name": part.get_param("name", header="content-disposition")}
            filename = part.get_param("filename", header="content-disposition")
            if filename is not None:
                entry["filename"] = filename
                entry["content_type"] = part.get_content_type()
                entry["sha256"] = hashlib.sha256(data).hexdigest()
                entry["size"] = len(data)
            else:
                entry["value"] = data.decode("latin-1")
            fields.append(entry)
        return fields
    pairs = urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True)
    return [{"name": k, "value": v} for k, v in pairs]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()},
                 "fields": parse_fields(self.headers.get("Content-Type", ""), body) if body else []}
        with lock, open(LOG, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_chunks(self, status, chunks, pause=0.0):
        # A chunked answer; a client that gives up ends it.
        self.send_response(status)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for chunk in chunks:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(pause)
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True

    def stream(self, status, headers):
        # A page without a length, then an upload's id; ends early when the client goes.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, STREAM_SEND_BUFFER)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        start = time.monotonic()
        sent = 0
        closed = False
        chunk = memoryview(b"%x\r\n%s\r\n" % (STREAM_CHUNK, b"x" * STREAM_CHUNK))
        try:
            for i in range(1, STREAM_CHUNKS + 1):
                left = chunk
                while left:
                    count = self.connection.send(left)
                    sent += count
                    left = left[count:]
                if i % STREAM_BURST == 0:
                    time.sleep(STREAM_PAUSE)
                if time.monotonic() - start > STREAM_SECONDS:
                    break
            self.wfile.write(b'24\r\n<textarea>{"id":"temp-1"}</textarea>\r\n0\r\n\r\n')
        except OSError:
            closed = True
        self.close_connection = True
        end = {"path": self.path, "sent": sent, "closed": closed, "seconds": time.monotonic() - start}
        with lock:
            print(json.dumps(end), flush=True)

    def streams(self):
        # Streams the answer when the scenario streams this request's.
        stream = STREAMS.get(SCENARIO)
        if stream is None or stream[:2] != (self.command, self.path.split("?")[0]):
            return False
        self.stream(*stream[2:])
        return True

    def announce_huge(self):
        # 1.1 GB announced, 64 KiB sent, then nothing until the client goes (at most 30 s).
        self.send_response(200)
        self.send_header("Content-Length", "1181116006")
        self.end_headers()
        try:
            self.wfile.write(b"x" * 65536)
            self.wfile.flush()
            self.connection.settimeout(30)
            self.connection.recv(1)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        self.record(b"")
        if self.streams():
            return
        path = self.path.split("?")[0]
        if SCENARIO == "slow-steps":
            time.sleep(0.7)
        if path == "/login.jsp" and SCENARIO == "trickle-login":
            # One byte every 200 ms for 8 s.
            self.send_chunks(200, [b"x"] * 40, 0.2)
        elif path == "/login.jsp" and SCENARIO == "huge-login-announced":
            self.announce_huge()
        elif path == "/login.jsp":
            self.answer(200, b"<html>login</html>",
                        [("Set-Cookie", "atlassian.xsrf.token=%s; Path=/" % TOKEN)])
        elif path == "/hops":
            # /hops?n=N&port=P: N more redirections, the last to the server on port P when given.
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            n = int(query.get("n", ["0"])[0])
            port = query.get("port", [""])[0]
            if n > 1 or (n == 1 and not port):
                self.answer(302, b"", [("Location", "/hops?n=%d&port=%s" % (n - 1, port))])
            elif n == 1:
                self.answer(302, b"", [("Location", "http://127.0.0.1:%s/hops?n=0" % port)])
            else:
                self.answer(200, b"<html>arrived</html>")
        elif path == "/secure/IssueCreated.jspa":
            self.answer(302, b"", [("Location", "/browse/CRASH-7")])
        elif path == "/secure/Dashboard.jspa":
            self.answer(200, b'<html>recent: <a href="/browse/CRASH-3">CRASH-3</a></html>')
        elif path.startswith("/browse/"):
            self.answer(200, b"<html>page</html>")
        else:
            self.answer(404, b"not found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        if self.streams():
            return
        path = self.path.split("?")[0]
        if SCENARIO == "slow-steps":
            time.sleep(0.7)
        if (path, SCENARIO) in REDIRECTS:
            self.answer(302, b"", [("Location", REDIRECTS[(path, SCENARIO)])])
        elif path == "/login.jsp":
            self.answer(200, b"<html>welcome</html>")
        elif path == "/secure/AttachTemporaryFile.jspa":
            if SCENARIO == "login-refused":
                self.answer(401, b"<html>login first</html>")
            elif SCENARIO == "upload-500":
                self.answer(500, b"<html>broken</html>")
            elif SCENARIO == "stall":
                time.sleep(10)
            else:
                with lock:
                    uploads[0] += 1
                    n = uploads[0]
                if SCENARIO == "upload-no-id" or (SCENARIO == "second-upload-no-id" and n == 2):
                    self.answer(200, b"<html>Your session has expired. Log in again.</html>")
                else:
                    self.answer(200, b'<html><textarea>{"id":"temp-%d","name":"x"}</textarea></html>' % n)
        elif path == "/secure/CreateIssueDetails.jspa":
            if SCENARIO == "close-mid-answer":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"<html>half")
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
            elif SCENARIO == "create-form-again":
                self.answer(200, b'<html><form>Summary: you must specify a summary</form>'
                            b'recent: <a href="/browse/CRASH-7">CRASH-7</a></html>')
            elif SCENARIO == "create-login-page":
                self.answer(200, b"<html>login</html>")
            else:
                self.answer(302, b"", [("Location", "/browse/CRASH-42")])
        else:
            self.answer(404, b"not found")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
