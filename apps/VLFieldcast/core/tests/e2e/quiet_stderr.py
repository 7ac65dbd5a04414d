"""Standard error holds the core's own log lines only: vl_core_driver publishes its service through
avahi on loopback, streams a session with AAC sound from the simulated microphone and ends on
SIGTERM; neither libavcodec's lines (its "Qavg" as the AAC encoder closes) nor Avahi's warning
about its compatibility layer appear there. Needs Xvfb, xsetroot and avahi-daemon
(scripts/with-services.sh starts the daemon). Argument: the driver."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
from end_to_end import check  # noqa: E402

# A line of libav's own log ("[aac @ 0x55d0c0de1200] Qavg: 63883") and one of Avahi's warnings.
FOREIGN = re.compile(r"^\[[\w-]+ @ 0x[0-9a-f]+\] |^\*\*\* WARNING \*\*\* ")


def aac_session(driver):
    display, _, mic = e2e.devices(driver.port)
    check(display and mic, "/info lists the display and the microphone (%r %r)" % (display, mic))
    switcher = e2e.run_session(driver.port, e2e.session_params(display, mic), seconds=1.0, what="AAC session")
    sounds = switcher.audio_packets
    check(len(sounds) >= 10 and all(p["codec"] == 5 for p in sounds),
          "AAC session: AAC packets arrive (%d)" % len(sounds))


def main(program):
    if not e2e.ready("Xvfb", "xsetroot"):
        return 1
    # The driver has to keep Avahi's warning away by itself.
    os.environ.pop("AVAHI_COMPAT_NOWARN", None)
    server = e2e.XServer(e2e.SCREEN)
    driver = None
    try:
        driver = e2e.Driver(program, server.display, "vl-quiet-%d" % os.getpid(), "--simulated-devices")
        aac_session(driver)
    finally:
        if driver:
            driver.close()
        server.close()
    driver.log.seek(0)
    lines = driver.log.read().decode(errors="replace").splitlines()
    check(any("[CBonjourPublisher] Name now registered and active" in line for line in lines),
          "the driver registered its service")
    check(any("AudioEncoderAac::vssaac_get_encoder_version()" in line for line in lines),
          "the session opened the AAC encoder")
    foreign = [line for line in lines if FOREIGN.match(line) or "Qavg" in line]
    check(not foreign, "neither libav's nor Avahi's lines on standard error (%r)" % foreign)
    print("%d failures" % len(e2e.failures))
    return 1 if e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
