""""--updated" counts only as the program's first argument: then the update's leftovers in the
staging folder are removed before the after-update popup shows; anywhere else it changes nothing.
SIGTERM ends the program with status 0 in both cases, also while the popup shows (the tray is then
never built). Needs an X server (scripts/with-services.sh)."""
import os
import signal
import subprocess
import sys
import tempfile
import time

PRODUCT = "Velmora Mixdesk Fieldcast"
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def run_case(program, arguments, cleaned):
    with tempfile.TemporaryDirectory() as home:
        os.makedirs(os.path.join(home, "config/Velmora"))
        with open(os.path.join(home, "config/Velmora/Fieldcast.conf"), "w") as store:
            store.write("[General]\nUpdateFeedAddress=http://127.0.0.1:1/update.xml\n"
                        "UpdateServerAddress=http://127.0.0.1:1/\nDontShowAgain=true\n")
        staging = os.path.join(home, "cache", PRODUCT, "Update")
        os.makedirs(staging, mode=0o700)
        updater = os.path.join(staging, "VLUpdater")
        with open(updater, "w") as leftover:
            leftover.write("#!/bin/sh\n")
        log = os.path.join(home, "state", PRODUCT, "fieldcast.log")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_STATE_HOME=os.path.join(home, "state"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        process = subprocess.Popen([program, *arguments, "--simulated-devices"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        what = " ".join(arguments)
        try:
            if cleaned:
                check(wait_for(lambda: not os.path.exists(updater), 30), "%s: the leftover is removed" % what)
                check(wait_for(lambda: process.poll() is None, 1), "%s: the popup keeps the program" % what)
            else:
                check(wait_for(lambda: os.path.exists(log) and "StartCamera" in open(log).read(), 30),
                      "%s: the program runs" % what)
                check(os.path.exists(updater), "%s: nothing is removed" % what)
            process.send_signal(signal.SIGTERM)
            code = process.wait(timeout=30)
            check(code == 0, "%s: SIGTERM ends it with status 0 (%s)" % (what, code))
            if cleaned:
                check(not os.path.exists(log), "%s: closed during the popup, the tray never ran" % what)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(30)


def main(program):
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X server: run the tests through scripts/with-services.sh")
        return 1
    run_case(program, ["--updated"], True)
    run_case(program, ["x", "--updated"], False)
    run_case(program, ["--Updated"], False)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
