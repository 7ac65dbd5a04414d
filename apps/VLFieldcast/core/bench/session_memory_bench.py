"""Idle memory across sessions: runs N sessions in a row against one core driver (1920x1080 H.264
at the display's rate with AAC from the simulated microphone, on a screen redrawn as fast as an X
client can) and prints, for each session, the driver's page faults per picture while it streams
and its resident set a few seconds after it ends. Not part of the test run. Run with the test
servers up:
  bash scripts/with-services.sh python3 apps/VLFieldcast/core/bench/session_memory_bench.py \\
      build/apps/VLFieldcast/core/vl_core_driver [sessions] [seconds per session] [bit rate kbit/s]"""
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from end_to_end import Driver, XServer, devices, session_params  # noqa: E402
from switcher_emulator import Switcher  # noqa: E402

SIZE = (1920, 1080)
SETTLE_SECONDS = 3


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def minor_faults(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[7])


def pictures(switcher):
    return len([p for p in switcher.video_packets if p["type"] == 1])


def session(pid, port, display, mic, seconds, bitrate):
    """One session: (pictures, sound packets, page faults per picture after the first second)."""
    params = session_params(display, mic, 1, bitrate, size=SIZE)
    params["max_fps"] = 0
    switcher = Switcher(port)
    switcher.mirroring(params)
    status, body = switcher.start()
    if status != 200:
        raise RuntimeError("start failed: %r" % body)
    switcher.wait_for(lambda: False, 1)
    first = (minor_faults(pid), pictures(switcher))
    switcher.wait_for(lambda: False, seconds - 1)
    last = (minor_faults(pid), pictures(switcher))
    sounds = len(switcher.audio_packets)
    switcher.stop()
    switcher.close()
    return last[1], sounds, (last[0] - first[0]) / max(1, last[1] - first[1])


def main(program, sessions=24, seconds=5, bitrate=2000):
    server = XServer(SIZE)
    driver = Driver(program, server.display, "vl-memory-bench-%d" % os.getpid(), "--simulated-devices")
    stop = threading.Event()
    painter = threading.Thread(target=server.paint_noise, args=(stop, 0))
    painter.start()
    try:
        display, _, mic = devices(driver.port)
        time.sleep(SETTLE_SECONDS)
        print("idle before any session: %.0f MB" % resident_mb(driver.process.pid), flush=True)
        for number in range(1, int(sessions) + 1):
            count, sounds, faults = session(driver.process.pid, driver.port, display, mic, float(seconds),
                                            int(bitrate))
            time.sleep(SETTLE_SECONDS)
            print("session %2d: %4d pictures, %4d sound packets, %5.1f page faults a picture, idle %.0f MB"
                  % (number, count, sounds, faults, resident_mb(driver.process.pid)), flush=True)
    finally:
        stop.set()
        painter.join(30)
        driver.close()
        server.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
