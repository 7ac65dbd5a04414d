"""The program's memory and time for an update download: the loopback update server offers a forced
update at start; the offer box is answered, the archive streams from the server, the download or
its check fails, and the error box is answered. Prints, for each archive, the program's resident
set while the offer box shows, its peak above that during the download (all of it, and anonymous
memory alone, sampled every 20 ms: the signature check maps the archive file), the time from the
answer to the error, the bytes the server had sent when a refused transfer was closed, and what
the program still holds above the first figure 20 s after the error box closed. Not part of the
test run. Run with the test servers up:
  bash scripts/with-services.sh python3 apps/VLFieldcast/src/update/bench/update_download_bench.py \\
      build/apps/VLFieldcast/src/program/VLFieldcast [runs]"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "program", "tests"))
from program_harness import PRODUCT, log_file, private_home, running, wait_for  # noqa: E402

SERVER = os.path.join(HERE, "..", "tests", "update_test_server.py")
MIB = 1 << 20
# (what, archive path on the server): refused as it arrives, refused by its signature, small.
ARCHIVES = [
    ("1 GiB, no length, refused at 512 MiB", "stream/none/%d" % (1024 * MIB)),
    ("400 MiB, bad signature", "stream/length/%d" % (400 * MIB)),
    ("1 MiB, bad signature", "stream/length/%d" % MIB),
]
HOLD_SECONDS = 20


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def visible_boxes(pid):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % PRODUCT],
                          capture_output=True, text=True, timeout=20)
    return done.stdout.split()


def answer_box(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "Return"],
                   capture_output=True, timeout=20)


class Sampler:
    """Samples the process's anonymous resident memory every 20 ms; keeps the largest."""

    def __init__(self, pid):
        self.pid = pid
        self.peak_kb = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop.wait(0.02):
            self.peak_kb = max(self.peak_kb, status_kb(self.pid, "RssAnon"))

    def end(self):
        self.stop.set()
        self.thread.join()
        return self.peak_kb


class Server:
    def __init__(self, folder):
        self.process = subprocess.Popen([sys.executable, SERVER, folder], stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])
        self.closes = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "CLOSED":
                self.closes.append((parts[1], int(parts[2])))

    def sent(self, path):
        return [sent for closed, sent in self.closes if closed == path]

    def end(self):
        self.process.kill()
        self.process.wait(10)


def error_logged(log):
    if not os.path.exists(log):
        return None
    for line in open(log, errors="replace"):
        if "[Updater] " in line and ("larger" in line or "refused" in line or "response" in line):
            return line.split("[Updater] ", 1)[1].strip()
    return None


def run_case(program, server, folder, path):
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        feed = "feed-%d.xml" % time.monotonic_ns()
        with open(os.path.join(folder, feed), "w") as document:
            document.write('<?xml version="1.0"?>\n<updates><force_update><Version1>99.0.0</Version1>'
                           "<Messagetext>forced</Messagetext><URL>http://127.0.0.1:%d/%s</URL></force_update>"
                           "</updates>\n" % (server.port, path))
        with open(os.path.join(home, "config/Velmora/Fieldcast.conf"), "w") as store:
            store.write("[General]\nUpdateFeedAddress=http://127.0.0.1:%d/%s\n"
                        "UpdateServerAddress=http://127.0.0.1:%d/\nDontShowAgain=true\n"
                        % (server.port, feed, server.port))
        with running([program, "--simulated-devices"], env) as process:
            offer = wait_for(lambda: visible_boxes(process.pid), 60)
            if not offer:
                return None
            time.sleep(3)
            idle = status_kb(process.pid, "VmRSS")
            idle_anon = status_kb(process.pid, "RssAnon")
            with open("/proc/%d/clear_refs" % process.pid, "w") as refs:
                refs.write("5")
            sampler = Sampler(process.pid)
            start = time.monotonic()
            answer_box(offer[0])
            error = wait_for(lambda: error_logged(log_file(home)), 300)
            took = time.monotonic() - start
            peak_anon = sampler.end()
            peak = status_kb(process.pid, "VmHWM")
            box = wait_for(lambda: visible_boxes(process.pid), 30)
            if box:
                answer_box(box[0])
            closed = wait_for(lambda: not visible_boxes(process.pid), 30)
            time.sleep(HOLD_SECONDS)
            held = status_kb(process.pid, "VmRSS")
            # Closed as Ctrl-C closes it, so that it removes its single-instance lock.
            process.send_signal(signal.SIGTERM)
            process.wait(30)
            return {"error": error, "idle": idle / 1024, "peak": (peak - idle) / 1024,
                    "peak_anon": (peak_anon - idle_anon) / 1024, "seconds": took,
                    "sent": server.sent("/" + path), "held": (held - idle) / 1024, "box_closed": bool(closed)}


def main(program, runs):
    if not os.environ.get("DISPLAY"):
        print("no X server: run through scripts/with-services.sh")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        server = Server(folder)
        try:
            for what, path in ARCHIVES:
                for _ in range(runs):
                    result = run_case(program, server, folder, path)
                    if result is None:
                        print("%s: no offer box" % what, flush=True)
                        continue
                    sent = ", sent %.1f MiB before the close" % (result["sent"][0] / MIB) if result["sent"] else ""
                    print("%s: %s; idle %.0f MB, peak +%.0f MB (anonymous +%.0f MB), %.2f s%s, "
                          "held +%.0f MB %d s after the box%s"
                          % (what, result["error"], result["idle"], result["peak"], result["peak_anon"],
                             result["seconds"], sent, result["held"], HOLD_SECONDS,
                             "" if result["box_closed"] else " (box still open)"), flush=True)
        finally:
            server.end()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1))
