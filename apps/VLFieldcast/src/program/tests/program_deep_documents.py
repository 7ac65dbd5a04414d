"""Documents from outside that nest 40,000 deep (the settings file, the update feed on a loopback
server) are refused before they are read, and so is a feed that pours past its 64 KiB without
announcing a length: the real program keeps running, starts its core, and SIGTERM ends it with
status 0. A refused settings file is kept as "fieldcast_settings.xml.bad" and
the defaults are saved in its place. Needs an X server (scripts/with-services.sh).

Usage: program_deep_documents.py <VLFieldcast> settings|feed"""
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

from program_harness import check, log_file, private_home, settings_file, summary, wait_for

DEPTH = 40000
FEED_TOO_LARGE = "[Updater] Update feed larger than 65536 bytes"
FEED_TOO_DEEP = "[Updater] Parse answer error (Error parcing xml (elements nested deeper than 8, "


def nested(depth, closed=True):
    return b"<a>" * depth + (b"</a>" * depth if closed else b"")


def run_program(program, env, what, log_says):
    """Starts the program, waits for its core, checks it keeps running and closes it by SIGTERM."""
    log = log_file(env["HOME"])
    process = subprocess.Popen([program, "--simulated-devices"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        text = lambda: open(log, errors="replace").read() if os.path.exists(log) else ""
        check(wait_for(lambda: "StartCamera" in text() or process.poll() is not None, 60) and process.poll() is None,
              "%s: the core starts (exit status %s)" % (what, process.poll()))
        check(wait_for(lambda: log_says in text() or process.poll() is not None, 30) and log_says in text(),
              "%s: the log says %r" % (what, log_says))
        check(not wait_for(lambda: process.poll() is not None, 2), "%s: the program keeps running" % what)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=60)
        check(code == 0, "%s: SIGTERM ends it with status 0 (%s)" % (what, code))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(30)


def settings_case(program):
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        path = settings_file(home)
        deep = b'<settings version="0.59">' + nested(DEPTH) + b"</settings>\n"
        with open(path, "wb") as f:
            f.write(deep)
        run_program(program, env, "settings", "elements nested deeper than")
        kept = path + ".bad"
        check(os.path.exists(kept) and open(kept, "rb").read() == deep,
              "the refused file is kept as fieldcast_settings.xml.bad")
        try:
            root = ElementTree.parse(path).getroot()
        except (ElementTree.ParseError, RecursionError):
            root = ElementTree.Element("unreadable")
        encoder = root.find("encoder_config")
        check(root.tag == "settings" and encoder is not None and encoder.get("encoder_hd") == "1" and
              root.find("a") is None, "the defaults are saved in its place")


class FeedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    feeds = {"/deep.xml": nested(DEPTH), "/unclosed.xml": nested(20000, closed=False)}
    asked = []
    hung_up_after = []

    def log_message(self, *args):
        pass

    def pour(self):
        """70,000 bytes with no length, then the connection held until the program hangs up."""
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.end_headers()
        self.wfile.write(b"<a>" + b"c" * 70000)
        self.wfile.flush()
        self.connection.settimeout(60)
        start = time.monotonic()
        try:
            self.rfile.read(1)
        except OSError:
            pass
        self.hung_up_after.append(time.monotonic() - start)

    def do_GET(self):
        if self.path == "/poured.xml":
            self.asked.append(self.path)
            self.pour()
            return
        body = self.feeds.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.asked.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program stopped reading


def feed_case(program):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FeedHandler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        # 40,000 levels are larger than a feed may be; 20,000 unclosed ones fit, and are too deep.
        for name, log_says in (("deep.xml", FEED_TOO_LARGE), ("unclosed.xml", FEED_TOO_DEEP),
                               ("poured.xml", FEED_TOO_LARGE)):
            with tempfile.TemporaryDirectory() as home:
                env = private_home(home)
                store = os.path.join(home, "config/Velmora/Fieldcast.conf")
                with open(store) as f:
                    text = f.read()
                with open(store, "w") as f:
                    f.write(text.replace("http://127.0.0.1:1/update.xml",
                                         "http://127.0.0.1:%d/%s" % (server.server_address[1], name)))
                run_program(program, env, "feed " + name, log_says)
                check("/" + name in FeedHandler.asked, "feed %s: the program asked for the feed" % name)
        check(wait_for(lambda: FeedHandler.hung_up_after, 10) and FeedHandler.hung_up_after[0] < 10,
              "feed poured.xml: the program hung up at once (after %s s)" % FeedHandler.hung_up_after)
    finally:
        server.shutdown()


def main(program, case):
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X server: run the tests through scripts/with-services.sh")
        return 1
    {"settings": settings_case, "feed": feed_case}[case](program)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
