"""The program as a user starts it: scripts/run.sh starts the test build of VLFieldcast (simulated
audio inputs and capture card, the display of the test X server), the switcher emulator finds it
through avahi on loopback and streams from it; SIGTERM to the run script then closes it the way
"&Close" does: the connected switcher gets the stop packet, the exit status is 0 and the settings
file is written. Needs the servers of scripts/with-services.sh."""
import os
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORE_TESTS = os.path.join(HERE, "..", "..", "..", "core", "tests")
sys.path.insert(0, CORE_TESTS)
sys.path.insert(0, os.path.join(CORE_TESTS, "e2e"))
from end_to_end import browse, info, session_params  # noqa: E402
from switcher_emulator import Switcher  # noqa: E402
from program_harness import check, log_file, private_home, settings_file, summary  # noqa: E402

STOP_PACKET = 4


def stream_then_close(run, port):
    body = info(port)
    videos = body.get("videoDevices", [])
    display = next((d["id"] for d in videos if d.get("type") == 0), "")
    card = next((d["id"] for d in videos if d.get("type") == 2), "")
    check(display and card, "/info lists the display and the simulated card (%r, %r)" % (display, card))
    switcher = Switcher(port)
    status, _ = switcher.mirroring(session_params(display, "none", 1, size=(640, 360)))
    check(status == 200, "/mirroring gives a session")
    status, body = switcher.start()
    check(status == 200, "/start answers 200 (%s)" % body[:120])
    streaming = switcher.wait_for(lambda: len([p for p in switcher.video_packets if p["type"] == 1]) >= 10, 20)
    check(streaming, "pictures arrive from the running program")

    run.send_signal(signal.SIGTERM)
    try:
        code = run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        code = "killed"
    check(code == 0, "SIGTERM closes the program with status 0 (%s)" % code)
    stops = [p for p in switcher.video_packets if p["type"] == STOP_PACKET]
    check(len(stops) == 1 and stops[0]["text"] == switcher.instance,
          "the connected switcher receives the stop packet (%d)" % len(stops))
    switcher.close()


def stop(run):
    """Ends the run script and the program it started, whatever state they are in."""
    if run.poll() is None:
        run.send_signal(signal.SIGTERM)
        try:
            run.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(run.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    run.wait(30)


def main(run_script, program):
    if subprocess.run(["avahi-daemon", "--check"]).returncode != 0 or not os.environ.get("DISPLAY"):
        print("FAIL: no avahi-daemon or X server: run the tests through scripts/with-services.sh")
        return 1
    alias = "vl-program-%d" % os.getpid()
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home, alias)
        log = tempfile.TemporaryFile()
        run = subprocess.Popen(["bash", run_script, "--program", program, "--", "--simulated-devices",
                                "--simulated-card"], env=env, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True)
        try:
            port, line = browse(alias, attempts=40)
            check(port is not None, "avahi-browse finds the program on loopback (%s)" % line)
            if port is not None:
                stream_then_close(run, port)
        finally:
            stop(run)
            log.seek(0)
            output = log.read().decode(errors="replace")
        check("run.sh: starting" in output and "run.sh: no display" not in output and "run.sh: no avahi" not in output,
              "the run script finds the servers running and starts nothing else")
        settings = settings_file(home)
        written = open(settings).read() if os.path.exists(settings) else ""
        check('comp_name="%s"' % alias in written and "encoder_config" in written,
              "the settings file is written at the close")
        check(os.path.exists(log_file(home)), "the log file is written")
        code = summary()
        if code:
            print("\n".join("  run: " + line for line in output.splitlines()[-80:]))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
