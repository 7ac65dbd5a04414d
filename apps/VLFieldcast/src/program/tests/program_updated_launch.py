""""--updated" counts only as the program's first argument: then the update's leftovers in the
staging folder are removed before the after-update popup shows; anywhere else it changes nothing.
SIGTERM ends the program with status 0 in both cases, also while the popup shows (the tray is then
never built). Needs an X server (scripts/with-services.sh)."""
import os
import sys
import tempfile

from program_harness import (PRODUCT, check, check_sigterm_ends, log_file, private_home, running, started, summary,
                             wait_for)

def run_case(program, arguments, cleaned):
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        staging = os.path.join(home, "cache", PRODUCT, "Update")
        os.makedirs(staging, mode=0o700)
        updater = os.path.join(staging, "VLUpdater")
        with open(updater, "w") as leftover:
            leftover.write("#!/bin/sh\n")
        log = log_file(home)
        what = " ".join(arguments)
        with running([program, *arguments, "--simulated-devices"], env) as process:
            if cleaned:
                check(wait_for(lambda: not os.path.exists(updater), 30), "%s: the leftover is removed" % what)
                check(wait_for(lambda: process.poll() is None, 1), "%s: the popup keeps the program" % what)
            else:
                check(wait_for(lambda: started(log), 30), "%s: the program runs" % what)
                check(os.path.exists(updater), "%s: nothing is removed" % what)
            check_sigterm_ends(process, what, 30)
            if cleaned:
                check(not os.path.exists(log), "%s: closed during the popup, the tray never ran" % what)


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
