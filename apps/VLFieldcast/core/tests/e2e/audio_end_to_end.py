"""Sessions whose sound dies, end to end: vl_core_driver over a private X server, driven by the
switcher emulator, once with an ALSA PCM of the test's own configuration whose card goes away, once
with a PulseAudio server of the test's own that stops. In both the switcher keeps decoding pictures
and "/state" turns to audio_streaming 0; threads and descriptors come back to their count. Needs
Xvfb, xsetroot, xrandr, ffmpeg, ffprobe, pulseaudio, pactl and avahi-daemon (scripts/with-services.sh
starts the daemon). Arguments: the driver and the paced test PCM plugin."""
import os
import plistlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
from end_to_end import Driver, XServer, check, session_params  # noqa: E402
from switcher_emulator import Switcher, wait_for  # noqa: E402


def stats(switcher):
    status, _, _, body = switcher.state()
    return plistlib.loads(body) if status == 200 else {}


def pictures(switcher):
    return len([p for p in switcher.video_packets if p["type"] == 1])


def counts(driver):
    return driver.threads(), driver.descriptors()


def log_count(driver, text):
    driver.log.seek(0)
    return driver.log.read().decode(errors="replace").count(text)


def plain_session(driver, display, audio, what):
    """A session with sound that ends by "/stop"."""
    switcher = e2e.run_session(driver.port, session_params(display, audio), seconds=1.0, what=what)
    check(len(switcher.audio_packets) >= 10, "%s: audio packets arrive (%d)" % (what, len(switcher.audio_packets)))


def sound_dies(driver, display, audio, kill, what):
    """Starts a session with sound, runs `kill` and checks that the session goes on video-only."""
    switcher = Switcher(driver.port)
    switcher.mirroring(session_params(display, audio))
    status, body = switcher.start()
    check(status == 200, "%s: /start answers 200 (%s)" % (what, body[:120]))
    check(switcher.wait_for(lambda: len(switcher.audio_packets) >= 10, 15), "%s: audio packets arrive" % what)
    check(stats(switcher).get("audio_streaming") == 1, "%s: /state reads audio_streaming 1 at first" % what)
    kill()
    check(switcher.wait_for(lambda: stats(switcher).get("audio_streaming") == 0, 20),
          "%s: /state turns to audio_streaming 0 (%s)" % (what, stats(switcher).get("audio_streaming")))
    before = pictures(switcher)
    switcher.wait_for(lambda: pictures(switcher) >= before + 10, 15)
    sounds = len(switcher.audio_packets)
    check(switcher.wait_for(lambda: pictures(switcher) >= before + 40, 20),
          "%s: pictures keep coming (%d after %d)" % (what, pictures(switcher), before))
    check(len(switcher.audio_packets) == sounds, "%s: no audio after it stopped" % what)
    state = stats(switcher)
    check(state.get("video_streaming") == 1 and state.get("audio_streaming") == 0,
          "%s: /state still streams video only" % what)
    check(switcher.stop() == 200, "%s: /stop answers 200" % what)
    switcher.wait_for(lambda: not any(t.is_alive() for t in switcher.threads[:1]), 10)
    switcher.close()
    shown = [p for p in switcher.video_packets if p["type"] == 1]
    error, frames = e2e.decoded_frames(e2e.annex_b(switcher.video_packets), "h264")
    check(not error and frames >= len(shown) - 2,
          "%s: ffmpeg decodes the pictures (%d of %d) %s" % (what, frames, len(shown), error[:200]))
    lines = log_count(driver, "goes on video-only")
    check(lines == 1, "%s: one log line says the session went on video-only (%d)" % (what, lines))


def devices_of(driver, audio):
    body = e2e.info(driver.port)
    displays = [d for d in body.get("videoDevices", []) if d.get("type") == 0]
    display = max(displays, key=lambda d: d.get("width", 0) * d.get("height", 0))["id"] if displays else ""
    listed = [d["id"] for d in body.get("audioDevices", [])]
    check(display and audio in listed, "/info lists the display and %s (%r %r)" % (audio, display, listed))
    return display


def run_case(program, server, alias, options, audio, kill, what):
    driver = Driver(program, server.display, alias, *options)
    try:
        display = devices_of(driver, audio)
        plain_session(driver, display, audio, what + ", first")
        settled = counts(driver)
        sound_dies(driver, display, audio, kill, what)
        check(wait_for(lambda: all(n <= s for n, s in zip(counts(driver), settled)), 10),
              "%s: threads and descriptors back to %s (%s)" % (what, settled, counts(driver)))
        after = e2e.run_session(driver.port, session_params(display, "none"), seconds=1.0, what=what + ", after")
        e2e.check_stream(after, 1, what + ", after")
    finally:
        driver.close()


def alsa_case(program, plugin, server, folder):
    gate = os.path.join(folder, "card")
    open(gate, "w").close()
    config = os.path.join(folder, "asound.conf")
    with open(config, "w") as out:
        out.write('pcm_type.vl_paced { lib "%s" }\npcm.vl_e2e_card { type vl_paced gate "%s" }\n' % (plugin, gate))
    # No sound server answers: the driver captures through ALSA.
    os.environ["PULSE_SERVER"] = "unix:" + os.path.join(folder, "no-server")
    os.environ["ALSA_CONFIG_PATH"] = "/usr/share/alsa/alsa.conf:" + config
    run_case(program, server, "vl-audio-alsa-%d" % os.getpid(), ["--alsa-inputs", "vl_e2e_card"],
             "was://vl_e2e_card", lambda: os.remove(gate), "ALSA card unplugged")


class PulseServer:
    """A PulseAudio server of the test's own with one null source, "vl_e2e_source"."""

    def __init__(self, folder):
        script = os.path.join(folder, "default.pa")
        self.address = "unix:" + os.path.join(folder, "native")
        with open(script, "w") as out:
            out.write("load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                      "load-module module-null-source source_name=vl_e2e_source\n" % os.path.join(folder, "native"))
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
             "--disable-shm=yes", "-F", script], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, PULSE_SERVER=self.address)
        self.ready = wait_for(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0,
                              20)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


def pulse_case(program, server, folder):
    pulse = PulseServer(folder)
    try:
        check(pulse.ready, "the test's PulseAudio server answers")
        os.environ["PULSE_SERVER"] = pulse.address
        os.environ.pop("ALSA_CONFIG_PATH", None)
        run_case(program, server, "vl-audio-pulse-%d" % os.getpid(), [], "was://vl_e2e_source", pulse.stop,
                 "PulseAudio server stopped")
    finally:
        pulse.stop()


def main(program, plugin):
    if not e2e.ready("Xvfb", "xsetroot", "xrandr", "ffmpeg", "ffprobe", "pulseaudio", "pactl"):
        return 1
    server = XServer(e2e.SCREEN)
    try:
        with tempfile.TemporaryDirectory() as folder:
            alsa_case(program, plugin, server, folder)
        with tempfile.TemporaryDirectory() as folder:
            pulse_case(program, server, folder)
    finally:
        server.close()
    print("%d failures" % len(e2e.failures))
    return 1 if e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
