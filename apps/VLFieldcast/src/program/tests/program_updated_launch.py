""""--updated" counts only as the program's first argument: then the update's leftovers in the
staging folder are removed before the after-update popup shows; anywhere else it changes nothing.
SIGTERM ends the program with status 0 in both cases, also while the popup shows (the tray is then
never built). Needs an X server (scripts/with-services.sh)."""
import os
import signal
import subprocess
import sys
import tempfile

from program_harness import PRODUCT, check, log_file, private_home, summary, wait_for

def run_case(program, arguments, cleaned):
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        staging = os.path.join(home, "cache", PRODUCT, "Update")
        os.makedirs(staging, mode=0o700)
        updater = os.path.join(staging, "VLUpdater")
        with open(updater, "w") as leftover:
            leftover.write("#!/bin/sh\n")
        log = log_file(home)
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
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
