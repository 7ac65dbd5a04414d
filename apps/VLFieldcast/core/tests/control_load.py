"""Load on the control server: 20 clients, each asking "/heartbeat" and "/state" in turn five times
a second for ten seconds; every answer must be right and the server's threads and descriptors must
come back to their starting counts."""
import plistlib
import sys
import threading
import time

from wire_harness import VERSION, WireServer, request

CLIENTS = 20
RATE = 5
SECONDS = 10


def settle(server, threads, descriptors, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if server.threads() <= threads and server.descriptors() <= descriptors:
            return True
        time.sleep(0.1)
    return False


def client(port, index, results):
    beat = plistlib.dumps({"clientId": "load-%d" % index})
    start = time.monotonic()
    for n in range(RATE * SECONDS):
        due = start + n / RATE
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        try:
            if n % 2 == 0:
                status, _, _, body = request(port, "PUT", "/heartbeat", VERSION, beat)
                right = status == 200 and plistlib.loads(body)["changeInfoTimestamp"] == 11
            else:
                status, _, _, body = request(port, "GET", "/state", {"X-Velmora-Session-ID": "load"})
                right = status == 200 and plistlib.loads(body)["video_fps"] == 30.0
        except Exception as error:  # a refused or broken exchange is a wrong answer
            print("client %d request %d: %s" % (index, n, error))
            right = False
        results.append(right)


def main(program):
    server = WireServer(program, "--always-stats")
    try:
        # One exchange first starts the shared worker pool that closes connections.
        descriptors = server.descriptors()
        request(server.port, "PUT", "/heartbeat", VERSION, {})
        if not settle(server, 1000, descriptors):
            raise RuntimeError("the warm-up connection was not closed")
        threads = server.threads()
        results = []
        workers = [threading.Thread(target=client, args=(server.port, i, results)) for i in range(CLIENTS)]
        started = time.monotonic()
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join(timeout=SECONDS * 3)
        elapsed = time.monotonic() - started
        wrong = results.count(False)
        print("%d answers in %.1f s, %d wrong" % (len(results), elapsed, wrong))
        ok = len(results) == CLIENTS * RATE * SECONDS and wrong == 0
        if not settle(server, threads, descriptors):
            print("server kept %d threads (from %d) and %d descriptors (from %d)"
                  % (server.threads(), threads, server.descriptors(), descriptors))
            ok = False
    finally:
        server.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
