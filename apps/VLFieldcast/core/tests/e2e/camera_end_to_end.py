"""A session over a fake V4L2 camera under the real camera backend: vl_core_driver --fake-camera,
driven by the switcher emulator; ffmpeg decodes the H.264 it streams, whose pictures show the
fake camera's four bars. Needs what end_to_end.py needs."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402

CAMERA = "macvideo://usb-Fake_Camera_0001-video-index0"
# Y, U and V of the fake camera's bars, left to right: red, green, blue, grey.
BARS = [(81, 90, 240), (145, 54, 34), (41, 240, 110), (180, 128, 128)]
TOLERANCE = 12


def stream_size(stream):
    probe = subprocess.run(["ffprobe", "-v", "error", "-f", "h264", "-select_streams", "0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", "-"], input=stream, capture_output=True,
                           timeout=120)
    fields = probe.stdout.decode().strip().split(",")
    return tuple(int(f) for f in fields[:2]) if len(fields) >= 2 and all(f.isdigit() for f in fields[:2]) else None


def bar_levels(stream, size):
    """Y, U and V at the middle of each bar in the last decoded picture."""
    error, raw = e2e.ffmpeg_decode(stream, "h264", "-f", "rawvideo", "-pix_fmt", "yuv444p", "-")
    width, height = size
    plane = width * height
    if error or len(raw) < 3 * plane:
        return error or "no picture", []
    last = raw[len(raw) - 3 * plane:]
    levels = []
    for bar in range(4):
        at = (height // 2) * width + (2 * bar + 1) * width // 8
        levels.append(tuple(last[p * plane + at] for p in range(3)))
    return "", levels


def camera_session(program):
    server = e2e.XServer(e2e.SCREEN)
    driver = None
    try:
        driver = e2e.Driver(program, server.display, "vl-camera-%d" % os.getpid(), "--fake-camera")
        cameras = [d for d in e2e.info(driver.port).get("videoDevices", []) if d.get("type") == 1]
        e2e.check([c["id"] for c in cameras] == [CAMERA], "/info lists the fake camera alone (%r)" % cameras)
        switcher = e2e.run_session(driver.port, e2e.session_params(CAMERA, "none", 1, size=(640, 360)),
                                   what="camera")
        e2e.check_stream(switcher, 1, "camera")
        stream = e2e.annex_b(switcher.video_packets)
        size = stream_size(stream)
        e2e.check(size is not None, "camera: ffprobe reads the picture size (%s)" % (size,))
        if size:
            error, levels = bar_levels(stream, size)
            e2e.check(not error and len(levels) == 4, "camera: ffmpeg decodes a picture %s" % error[:200])
            e2e.check(len(levels) == 4 and all(abs(a - b) <= TOLERANCE for level, bar in zip(levels, BARS)
                                               for a, b in zip(level, bar)),
                      "camera: the pictures show the fake camera's bars (%s)" % levels)
    finally:
        if driver:
            driver.close()
        server.close()


def main(program):
    for tool in ("Xvfb", "xsetroot", "ffmpeg", "ffprobe"):
        if not shutil.which(tool):
            print("FAIL: %s is missing" % tool)
            return 1
    camera_session(program)
    print("%d failures" % len(e2e.failures))
    return 1 if e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
