"""The core end to end: vl_core_driver over a private X server, found through avahi on loopback and
driven by the switcher emulator; ffmpeg decodes what it streams. Needs Xvfb, xsetroot, xrandr,
ffmpeg, avahi-daemon and avahi-browse (scripts/with-services.sh starts the daemon)."""
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from switcher_emulator import DATAGRAM, Switcher, wait_for  # noqa: E402
from wire_harness import VERSION, error_code, request  # noqa: E402

SCREEN = (640, 360)
# A monitor on part of the screen, at its top left, set before the driver starts.
EXTRA_MONITOR = "vlextra"
EXTRA_SIZE = (320, 180)
COLOUR = (0x33, 0x66, 0x99)
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


class XServer:
    """A private Xvfb of SCREEN's size painted in COLOUR."""

    def __init__(self, size):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()
        if self.display == ":":
            raise RuntimeError("Xvfb did not start")
        subprocess.run(["xsetroot", "-display", self.display, "-solid", "#%02x%02x%02x" % COLOUR], check=True)

    def paint_noise(self, stop, interval=0.1):
        """Tiles the root with new random bits every `interval` seconds until `stop` is set, so
        that every picture costs the encoder its whole bit rate."""
        size = 64
        with tempfile.NamedTemporaryFile("w", suffix=".xbm") as bitmap:
            while not stop.is_set():
                bits = ",\n".join("0x%02x" % b for b in os.urandom(size * size // 8))
                bitmap.seek(0)
                bitmap.write("#define n_width %d\n#define n_height %d\nstatic char n_bits[] = {\n%s};\n"
                             % (size, size, bits))
                bitmap.truncate()
                bitmap.flush()
                subprocess.run(["xsetroot", "-display", self.display, "-bitmap", bitmap.name], check=False)
                stop.wait(interval)
        subprocess.run(["xsetroot", "-display", self.display, "-solid", "#%02x%02x%02x" % COLOUR], check=True)

    def xrandr(self, *args):
        subprocess.run(["xrandr", "-d", self.display, *args], check=True)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Driver:
    """vl_core_driver (`program`: its path, or a command that ends with it); its control port is
    the first line it prints."""

    def __init__(self, program, display, alias, *options):
        self.log = tempfile.TemporaryFile()
        env = dict(os.environ, DISPLAY=display)
        command = program if isinstance(program, list) else [program]
        self.process = subprocess.Popen([*command, "--alias", alias, "--log", *options], env=env,
                                        stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline().decode().strip()
        if not line.isdigit():
            self.dump()
            raise RuntimeError("driver did not start: %r" % line)
        self.port = int(line)

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def dump(self, lines=60):
        self.log.seek(0)
        text = self.log.read().decode(errors="replace").splitlines()
        print("\n".join("  driver: " + line for line in text[-lines:]))

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = "killed"
        check(code == 0, "the driver ends with status 0 on SIGTERM (%s)" % code)
        if failures:
            self.dump()


def browse(alias, attempts=10):
    """The port that avahi resolves for the service named by its alias on loopback, or None."""
    for _ in range(attempts):
        result = subprocess.run(["avahi-browse", "-rtp", "_velmora._tcp"], capture_output=True, text=True,
                                timeout=30)
        for line in result.stdout.splitlines():
            fields = line.split(";")
            if fields[0] == "=" and fields[1] == "lo" and '"alias=%s"' % alias in line:
                return int(fields[8]), line
        time.sleep(0.5)
    return None, ""


def info(port):
    status, _, _, body = request(port, "GET", "/info", VERSION)
    return plistlib.loads(body) if status == 200 else {}


def session_params(video_id, audio_id, encoder=1, bitrate=2000, size=SCREEN):
    return {"width": size[0], "height": size[1], "video_encoder_type": encoder, "video_encoder_bitrate": bitrate,
            "max_fps": 30, "videoDeviceId": video_id, "audioDeviceId": audio_id, "audioChannelCount": 2,
            "audioSampleRate": 48000, "useAudioEncoder": 1, "captureMouseCursor": 0, "useServicePackets": 1,
            "servicePacketsIntervalMsec": 500,
            "mixdeskParams": {"scanType": "P", "relativeWidth": 16, "relativeHeight": 9}}


def parameter_sets(record):
    """The SPS and PPS units of an AVC decoder configuration record."""
    units, at = [], 5
    for mask in (0x1f, 0xff):
        count = record[at] & mask
        at += 1
        for _ in range(count):
            size = int.from_bytes(record[at:at + 2], "big")
            units.append(record[at + 2:at + 2 + size])
            at += 2 + size
    return units


def annex_b(packets):
    """The H.264 elementary stream: the record's parameter sets behind start codes, then the
    pictures, which are access units in start-code form."""
    record = next((p["payload"] for p in packets if p["type"] == 3), None)
    if record is None:
        return b""
    sets = b"".join(b"\0\0\0\1" + unit for unit in parameter_sets(record))
    return sets + b"".join(p["payload"] for p in packets if p["type"] == 1)


def unit_types(access_unit):
    """The NAL unit types of an access unit in start-code form."""
    return [int(unit[0]) & 0x1f for unit in access_unit.split(b"\0\0\1")[1:] if unit]


def ffmpeg_decode(data, form, *output):
    """(error text, decoded bytes) of ffmpeg reading `data` in `form`."""
    with tempfile.NamedTemporaryFile(suffix="." + form) as source:
        source.write(data)
        source.flush()
        result = subprocess.run(["ffmpeg", "-v", "error", "-f", form, "-i", source.name, *output],
                                capture_output=True, timeout=120)
    return result.stderr.decode(errors="replace").strip(), result.stdout


def decoded_frames(data, form):
    error, _ = ffmpeg_decode(data, form, "-f", "null", "-")
    probe = subprocess.run(["ffprobe", "-v", "error", "-f", form, "-count_frames", "-select_streams", "0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "-"],
                           input=data, capture_output=True, timeout=120)
    frames = probe.stdout.decode().strip().rstrip(",")
    return error, int(frames) if frames.isdigit() else 0


def check_stream(switcher, encoder, what):
    video = list(switcher.video_packets)
    pictures = [p for p in video if p["type"] == 1]
    check(len(pictures) >= 10, "%s: pictures arrive (%d)" % (what, len(pictures)))
    check([p["sequence"] for p in pictures] == list(range(len(pictures))), "%s: video sequence contiguous" % what)
    check(all(p["text"] == switcher.instance for p in video), "%s: every header carries the instance id" % what)
    check(any(p["type"] == 5 for p in video), "%s: service packets arrive" % what)
    if encoder == 1:
        check(next((p["type"] for p in video if p["type"] != 5), None) == 3,
              "%s: the decoder record comes before the pictures" % what)
        check(pictures and pictures[0]["value"] == 1 and 5 in unit_types(pictures[0]["payload"]),
              "%s: the first picture after the record is a key picture" % what)
        error, frames = decoded_frames(annex_b(video), "h264")
        check(not error and frames >= len(pictures) - 2,
              "%s: ffmpeg decodes the H.264 (%d of %d) %s" % (what, frames, len(pictures), error[:200]))
    else:
        error, raw = ffmpeg_decode(b"".join(p["payload"] for p in pictures), "mjpeg", "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "-")
        check(not error and raw, "%s: ffmpeg decodes the MJPEG %s" % (what, error[:200]))
        middle = len(raw) // 2 - (len(raw) // 2) % 3
        pixel = tuple(raw[middle:middle + 3])
        check(all(abs(a - b) <= 12 for a, b in zip(pixel, COLOUR)), "%s: the screen's colour %s" % (what, pixel))
    return pictures


def check_audio(switcher, what):
    sounds = list(switcher.audio_packets)
    check(len(sounds) >= 20, "%s: audio packets arrive (%d)" % (what, len(sounds)))
    check([p["sequence"] for p in sounds] == list(range(len(sounds))), "%s: audio sequence contiguous" % what)
    check(all(p["type"] == 2 and p["codec"] == 5 for p in sounds), "%s: audio packets are AAC" % what)
    error, frames = decoded_frames(b"".join(p["payload"] for p in sounds), "aac")
    check(not error and frames >= len(sounds) - 2, "%s: ffmpeg decodes the AAC (%d) %s" % (what, frames, error[:200]))


def check_clock(switcher, what):
    datagrams = [DATAGRAM.unpack(d) for d in switcher.datagrams if len(d) == 21]
    check(len(datagrams) >= 20 and len(datagrams) == len(switcher.datagrams), "%s: time datagrams" % what)
    stamps = [d[2] for d in datagrams]
    check(stamps == sorted(stamps) and all(d[1] == 240000 for d in datagrams), "%s: datagram times rise" % what)


def run_session(port, params, seconds=2.0, what="session", **switcher_args):
    """A whole session: request, start, stream for `seconds`, heartbeat and state, stop."""
    switcher = Switcher(port, **switcher_args)
    status, body = switcher.mirroring(params)
    check(status == 200 and switcher.session, "%s: /mirroring gives a session id" % what)
    status, body = switcher.start()
    check(status == 200, "%s: /start answers 200 (%s)" % (what, body[:120]))
    switcher.wait_for(lambda: len([p for p in switcher.video_packets if p["type"] == 1]) >= seconds * 20, seconds + 8)
    status, _, _, body = switcher.heartbeat()
    check(status == 200 and "changeInfoTimestamp" in plistlib.loads(body), "%s: /heartbeat" % what)
    status, _, _, body = switcher.state()
    stats = plistlib.loads(body) if status == 200 else {}
    check(stats.get("video_streaming") == 1, "%s: /state says video streams" % what)
    check(switcher.stop() == 200, "%s: /stop answers 200" % what)
    switcher.wait_for(lambda: not any(t.is_alive() for t in switcher.threads[:1]), 10)
    switcher.close()
    return switcher


def idle(port):
    """True once no session runs: a fresh /mirroring is accepted (and left to age)."""
    probe = Switcher(port, client_id="probe")
    ok = wait_for(lambda: probe.mirroring({"width": 64, "height": 64})[0] == 200, 10)
    probe.close()
    return ok


def devices(port):
    body = info(port)
    videos = body.get("videoDevices", [])
    # The main display is the largest: its monitor covers the whole screen.
    displays = [d for d in videos if d.get("type") == 0]
    display = max(displays, key=lambda d: d.get("width", 0) * d.get("height", 0))["id"] if displays else ""
    card = next((d["id"] for d in videos if d.get("type") == 2), "")
    mic = next((d["id"] for d in body.get("audioDevices", []) if "sim-mic" in d["id"]), "")
    return display, card, mic


def streaming_cases(port):
    display, card, mic = devices(port)
    check(display and card and mic, "/info lists the display, the card and the microphone (%r %r %r)"
          % (display, card, mic))
    switcher = run_session(port, session_params(display, mic, 1), what="H.264 display")
    check_stream(switcher, 1, "H.264 display")
    check_audio(switcher, "H.264 display")
    check_clock(switcher, "H.264 display")
    switcher = run_session(port, session_params(display, "none", 2, 8000), what="MJPEG display")
    check_stream(switcher, 2, "MJPEG display")
    check(not switcher.audio_packets, "MJPEG display: no audio for \"none\"")
    switcher = run_session(port, session_params(card, "none", 1, size=(640, 360)), what="card")
    check_stream(switcher, 1, "card")
    return display, mic


def fault_video_closed(port, display, mic):
    switcher = Switcher(port)
    switcher.mirroring(session_params(display, mic))
    status, _ = switcher.start()
    check(status == 200, "closed socket: /start answers 200")
    switcher.wait_for(lambda: len(switcher.video_packets) >= 10, 10)
    switcher.close_video()
    check(idle(port), "closed socket: the session ends by itself and a new one may be requested")
    switcher.stop()
    switcher.close()
    again = run_session(port, session_params(display, mic), seconds=1.0, what="after a closed socket")
    check_stream(again, 1, "after a closed socket")


def fault_slow_reader(server, port, display, mic):
    stop = threading.Event()
    painter = threading.Thread(target=server.paint_noise, args=(stop,))
    painter.start()
    try:
        slow_reader(port, display, mic)
    finally:
        stop.set()
        painter.join(30)


def skipped(switcher):
    status, _, _, body = switcher.state()
    return plistlib.loads(body).get("m_video_skip", 0) if status == 200 else 0


def gaps(switcher):
    """Indices of the pictures that follow a hole of dropped pictures in the time stamps."""
    pictures = [p for p in switcher.video_packets if p["type"] == 1]
    frame = 240000 // 30
    return pictures, [i for i in range(1, len(pictures)) if pictures[i]["stamp"] - pictures[i - 1]["stamp"] > 3 * frame]


def slow_reader(port, display, mic):
    switcher = Switcher(port, receive_buffer=4096)
    switcher.mirroring(session_params(display, mic, 1, 60000))
    status, _ = switcher.start()
    check(status == 200, "slow reader: /start answers 200")
    switcher.wait_for(lambda: len(switcher.video_packets) >= 5, 10)
    switcher.reading.clear()
    check(switcher.wait_for(lambda: skipped(switcher) > 0, 15), "slow reader: pictures are dropped")
    switcher.reading.set()
    switcher.wait_for(lambda: gaps(switcher)[1] and len(gaps(switcher)[0]) > gaps(switcher)[1][-1] + 5, 15)
    check(switcher.stop() == 200, "slow reader: /stop answers 200")
    switcher.wait_for(lambda: not switcher.threads[0].is_alive(), 10)
    switcher.close()
    pictures, holes = gaps(switcher)
    check(holes and all(pictures[i]["value"] == 1 and 5 in unit_types(pictures[i]["payload"]) for i in holes),
          "slow reader: each hole ends at a key picture (%d holes)" % len(holes))
    error, frames = decoded_frames(annex_b(switcher.video_packets), "h264")
    check(not error and frames == len(pictures),
          "slow reader: the stream still decodes (%d of %d) %s" % (frames, len(pictures), error[:200]))


def fault_race(port, display, mic):
    racers = [Switcher(port, client_id="racer%d" % i) for i in range(2)]
    for racer in racers:
        racer.mirroring(session_params(display, mic))
    results = [None, None]

    def start(i):
        results[i] = racers[i].start()

    threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    statuses = sorted(r[0] for r in results)
    check(statuses == [200, 500], "race: one /start wins (%s)" % statuses)
    won = 0 if results[0][0] == 200 else 1
    winner, loser = racers[won], racers[1 - won]
    check(error_code(results[1 - won][1])[0] == 22, "race: the other gets code 22")
    check(winner.wait_for(lambda: len(winner.video_packets) >= 5, 10), "race: the winner streams")
    check(not loser.threads, "race: the loser is sent nothing")
    check(winner.start_request()[0] == 200, "race: a repeated /start of the streaming session answers 200")
    check(loser.stop() == 200, "race: the loser's /stop answers 200")
    sent = len(winner.video_packets)
    check(winner.wait_for(lambda: len(winner.video_packets) > sent + 5, 10),
          "race: the loser's /stop leaves the winner streaming")
    winner.stop()
    for racer in racers:
        racer.close()


def cycles(driver, display, mic, count=20):
    def one():
        switcher = Switcher(driver.port)
        switcher.mirroring(session_params(display, mic, size=(320, 180)))
        ok = switcher.start()[0] == 200
        ok = switcher.wait_for(lambda: len(switcher.video_packets) >= 3, 10) and ok
        ok = switcher.stop() == 200 and ok
        switcher.close()
        return ok

    one()
    settled = (driver.threads(), driver.descriptors())
    results = [one() for _ in range(count)]
    check(all(results), "%d start and stop cycles" % count)
    def counts():
        return driver.threads(), driver.descriptors()

    check(wait_for(lambda: all(n <= s for n, s in zip(counts(), settled)), 10),
          "threads and descriptors back to %s after %d cycles (%s)" % (settled, count, counts()))


def refused_start(port, params, before_start=None):
    """(status, code) of the "/start" of a session; `before_start` runs between "/mirroring" and
    "/start"."""
    switcher = Switcher(port)
    switcher.mirroring(params)
    if before_start:
        before_start()
    status, body = switcher.start()
    code = error_code(body)[0] if status != 200 and body else None
    switcher.stop()
    switcher.close()
    return status, code


def refusals_and_failures(driver, server, display, mic):
    """Starts that cannot stream are refused with 23; a start on the extra monitor, deleted after
    "/mirroring" named it, fails with 15; after each an ordinary session streams, and no thread or
    descriptor is left behind."""
    settled = (driver.threads(), driver.descriptors())
    extra = next((d["id"] for d in info(driver.port).get("videoDevices", [])
                  if d.get("type") == 0 and (d.get("width"), d.get("height")) == EXTRA_SIZE), "")
    check(extra, "/info lists the extra monitor beside the main display (%r)" % extra)
    six = dict(session_params(display, mic), audioChannelCount=6)
    odd_mjpeg = session_params(display, "none", 2, 8000, size=(1279, 719))
    unknown = session_params(display, "none", 7)
    gone = session_params(extra, "none")

    def delete_extra():
        server.xrandr("--delmonitor", EXTRA_MONITOR)

    for params, expected, what, before_start in (
            (six, 23, "6 audio channels", None), (odd_mjpeg, 23, "MJPEG 1279x719", None),
            (unknown, 23, "encoder type 7", None), (gone, 15, "a deleted monitor", delete_extra)):
        status, code = refused_start(driver.port, params, before_start)
        check(status != 200 and code == expected, "%s: /start fails with %d (%s %s)" % (what, expected, status, code))
        after = run_session(driver.port, session_params(display, mic), seconds=1.0, what="after " + what)
        check_stream(after, 1, "after " + what)

    def counts():
        return driver.threads(), driver.descriptors()

    check(wait_for(lambda: all(n <= s for n, s in zip(counts(), settled)), 10),
          "refused starts: threads and descriptors back to %s (%s)" % (settled, counts()))


def audio_chain_failure(port, display, mic):
    """An audio chain that cannot be built at start leaves the session streaming video only, and
    "/state" says so."""
    switcher = Switcher(port)
    switcher.mirroring(dict(session_params(display, mic), audioChannelCount=0))
    status, _ = switcher.start()
    check(status == 200, "no audio channels: /start answers 200")
    switcher.wait_for(lambda: len([p for p in switcher.video_packets if p["type"] == 1]) >= 5, 10)
    status, _, _, body = switcher.state()
    stats = plistlib.loads(body) if status == 200 else {}
    check(stats.get("audio_streaming") == 0 and stats.get("video_streaming") == 1,
          "no audio channels: /state reads audio_streaming 0 (%s)" % stats.get("audio_streaming"))
    check(not switcher.audio_packets, "no audio channels: no audio packets")
    switcher.stop()
    switcher.close()


def tone_of(samples, rate=48000):
    """(frequency in Hz from the rising zero crossings, peak) of one channel's samples."""
    rises = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    frequency = (len(rises) - 1) * rate / (rises[-1] - rises[0]) if len(rises) > 1 else 0
    return frequency, max(abs(v) for v in samples) if samples else 0


def raw_audio(port, display, mic):
    """Without the audio encoder the audio packets carry the converted sound as 16-bit PCM: 1024
    stereo sample frames each, that ffmpeg reads as s16le, holding the simulated microphone's tone
    (1 kHz at half scale) in both channels."""
    switcher = run_session(port, dict(session_params(display, mic), useAudioEncoder=0), seconds=2.0, what="raw PCM16")
    sounds = list(switcher.audio_packets)
    check(len(sounds) >= 20, "raw PCM16: audio packets arrive (%d)" % len(sounds))
    check(all(p["type"] == 2 and len(p["payload"]) == 1024 * 2 * 2 for p in sounds),
          "raw PCM16: every packet holds 1024 stereo 16-bit frames")
    check([p["sequence"] for p in sounds] == list(range(len(sounds))), "raw PCM16: audio sequence contiguous")
    stamps = [p["stamp"] for p in sounds]
    check(all(b - a == 1024 * 5 for a, b in zip(stamps, stamps[1:])), "raw PCM16: packets 1024 samples apart")
    pcm = b"".join(p["payload"] for p in sounds)
    samples = [int.from_bytes(pcm[i:i + 2], "little", signed=True) for i in range(0, len(pcm), 2)]
    peak = max(abs(v) for v in samples) if samples else 0
    check(1000 < peak < 32768, "raw PCM16: the sound is not silence (peak %d)" % peak)
    left, right = samples[0::2], samples[1::2]
    for name, channel in (("left", left), ("right", right)):
        frequency, level = tone_of(channel)
        check(abs(frequency - 1000) < 5 and abs(level - 16384) < 330,
              "raw PCM16: the %s channel holds the 1 kHz tone at half scale (%.1f Hz, peak %d)"
              % (name, frequency, level))
    check(left == right, "raw PCM16: both channels carry the same tone")
    error, raw = ffmpeg_decode(pcm, "s16le", "-f", "s16le", "-")
    check(not error and len(raw) == len(pcm), "raw PCM16: ffmpeg reads the samples %s" % error[:200])


def ready(*tools):
    """True when the tools are on the PATH and avahi-daemon runs; else says what is missing."""
    for tool in tools:
        if not shutil.which(tool):
            print("FAIL: %s is missing" % tool)
            return False
    if subprocess.run(["avahi-daemon", "--check"]).returncode != 0:
        print("FAIL: no avahi-daemon runs: run the tests through scripts/with-services.sh")
        return False
    return True


def main(program):
    if not ready("Xvfb", "xsetroot", "xrandr", "ffmpeg", "ffprobe", "avahi-browse"):
        return 1
    server = XServer(SCREEN)
    server.xrandr("--setmonitor", EXTRA_MONITOR, "%d/80x%d/45+0+0" % EXTRA_SIZE, "none")
    alias = "vl-core-driver-%d" % os.getpid()
    driver = None
    try:
        driver = Driver(program, server.display, alias, "--simulated-devices", "--simulated-card")
        found, line = browse(alias)
        check(found == driver.port, "avahi-browse finds the driver on loopback at its port (%s)" % line)
        display, mic = streaming_cases(driver.port)
        fault_video_closed(driver.port, display, mic)
        fault_slow_reader(server, driver.port, display, mic)
        fault_race(driver.port, display, mic)
        refusals_and_failures(driver, server, display, mic)
        audio_chain_failure(driver.port, display, mic)
        raw_audio(driver.port, display, mic)
        cycles(driver, display, mic)
    finally:
        if driver:
            driver.close()
        server.close()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
