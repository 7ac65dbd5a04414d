"""The real program crashing (the test build's "--crash-when-running") starts the real crash
reporter that lies beside it, with the archive of the dump and the logs. Needs an X server
(scripts/with-services.sh)."""
import os
import signal
import subprocess
import sys
import tempfile
import zipfile

from program_harness import PRODUCT, check, private_home, summary, wait_for

def processes_of(program):
    """Pids whose executable is `program`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def main(program):
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X server: run the tests through scripts/with-services.sh")
        return 1
    reporter = os.path.join(os.path.dirname(os.path.realpath(program)), "VLMixdeskCrashReporter")
    check(os.access(reporter, os.X_OK), "VLMixdeskCrashReporter lies beside VLFieldcast")
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        runtime = env["XDG_RUNTIME_DIR"]
        before = set(processes_of(reporter))
        run = subprocess.run([program, "--simulated-devices", "--crash-when-running"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        check(run.returncode == -signal.SIGSEGV, "the program ends by SIGSEGV (%d)" % run.returncode)
        started = wait_for(lambda: [p for p in processes_of(reporter) if p not in before], 30)
        check(bool(started), "the real crash reporter starts")
        scratch = os.path.join(runtime, PRODUCT, "temp")
        archive = os.path.join(scratch, "crashreport.zip")
        if started:
            pid = started[0]
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
            check(arguments[1] == b"Fieldcast 1.0.15" and arguments[3] == archive.encode(),
                  "the reporter gets the identification and the archive (%r)" % arguments[1:4])
            check(wait_for(lambda: os.path.exists("/proc/%d" % pid), 1), "the reporter keeps running")
            os.kill(pid, signal.SIGTERM)
            wait_for(lambda: not os.path.exists("/proc/%d" % pid) or
                     open("/proc/%d/stat" % pid).read().split()[2] == "Z", 20)
        names = zipfile.ZipFile(archive).namelist() if os.path.exists(archive) else []
        check(any(n.endswith(".dmp") for n in names) and "fieldcast.log" in [os.path.basename(n) for n in names],
              "the archive holds the dump and the log (%s)" % names)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
