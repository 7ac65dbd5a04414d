"""A 1920x1080 display session measured from the switcher's side, with the core pinned to two
cores (taskset -c 0,1): pictures delivered per second, pictures dropped, and the time from a
picture's grab (its capture time stamp) to its last byte read here, median and 99th percentile.
Once over a still screen, once over one that new random bits cover every 100 ms. Not part of
the test run. Run with the test servers up:
  bash scripts/with-services.sh python3 apps/VLFieldcast/core/bench/display_session_bench.py \\
      build/apps/VLFieldcast/core/vl_core_driver [seconds]"""
import os
import plistlib
import statistics
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from end_to_end import Driver, XServer, devices, session_params  # noqa: E402
from switcher_emulator import DATAGRAM, Switcher  # noqa: E402

TIMESCALE = 240000


def measure(port, display, max_fps, seconds):
    params = session_params(display, "none", 1, 10000, size=(1920, 1080))
    params["max_fps"] = max_fps
    switcher = Switcher(port)
    switcher.mirroring(params)
    status, body = switcher.start()
    if status != 200:
        raise RuntimeError("start failed: %r" % body)
    switcher.wait_for(lambda: len(switcher.video_packets) >= 10, 20)
    begin = len(switcher.video_packets)
    switcher.wait_for(lambda: False, seconds)
    window = [p for p in switcher.video_packets[begin:] if p["type"] == 1]
    status, _, _, body = switcher.state()
    skipped = plistlib.loads(body).get("m_video_skip", 0) if status == 200 else -1
    switcher.stop()
    switcher.close()
    # Session time at a local instant: the datagrams carry the core's session clock, and the one
    # that reached us soonest after it was sent fixes the offset.
    offset = min(arrived * TIMESCALE - DATAGRAM.unpack(data)[2]
                 for arrived, data in zip(switcher.datagram_arrivals, switcher.datagrams) if len(data) == 21)
    latencies = sorted((p["arrived"] * TIMESCALE - offset - p["stamp"]) * 1000 / TIMESCALE for p in window)
    span = (window[-1]["arrived"] - window[0]["arrived"]) if len(window) > 1 else 1
    rate = (len(window) - 1) / span
    interval = statistics.median(p2["stamp"] - p1["stamp"] for p1, p2 in zip(window, window[1:]))
    expected = (window[-1]["stamp"] - window[0]["stamp"]) / max(1, interval) + 1
    return {"fps asked": max_fps or "display rate", "delivered per s": round(rate, 1),
            "pictures": len(window), "dropped (gaps)": max(0, int(round(expected - len(window)))),
            "skipped (core)": skipped, "latency median ms": round(statistics.median(latencies), 1),
            "latency p99 ms": round(latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))], 1)}


def main(program, seconds=10):
    server = XServer((1920, 1080))
    driver = Driver(["taskset", "-c", "0,1", program], server.display, "vl-core-bench-%d" % os.getpid(),
                    "--simulated-devices")
    try:
        display = devices(driver.port)[0]
        for screen in ("still", "noise"):
            stop = threading.Event()
            painter = threading.Thread(target=server.paint_noise, args=(stop,))
            if screen == "noise":
                painter.start()
            for max_fps in (0, 30):
                print(screen, measure(driver.port, display, max_fps, float(seconds)), flush=True)
            stop.set()
            if painter.is_alive():
                painter.join(30)
    finally:
        driver.close()
        server.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
