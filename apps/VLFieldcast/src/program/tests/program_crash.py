"""The real program crashing (the test build's "--crash-when-running") starts the real crash
reporter that lies beside it, with the archive of the dump and the logs. The dump holds neither the
environment nor the argument strings (beyond its command-line stream) nor the start-up block's
random bytes, and lldb still finds the crashing function. Needs an X server
(scripts/with-services.sh)."""
import os
import re
import signal
import struct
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


def remove_guard_objects(runtime):
    """Removes the System V objects that the crashed program left on its single-instance keys
    (ftok of each key file, project 'Q'); true when none is left."""
    folder = os.path.join(runtime, PRODUCT)
    keys = set()
    for name in os.listdir(folder):
        if re.fullmatch(r"[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-\d+", name):
            status = os.stat(os.path.join(folder, name))
            keys.add((ord("Q") << 24) | ((status.st_dev & 0xFF) << 16) | (status.st_ino & 0xFFFF))
    for key in keys:
        for option in ("-S", "-M"):
            subprocess.run(["ipcrm", option, str(key)], stderr=subprocess.DEVNULL)
    left = [line for kind in ("sem", "shm") for line in open("/proc/sysvipc/%s" % kind).readlines()[1:]
            if int(line.split()[0]) in keys]
    return bool(keys) and not left


MEMORY_LIST_STREAM = 5


def memory_ranges(dump):
    """(start, end) of every range of the dump's memory list."""
    _, _, count, directory = struct.unpack_from("<4I", dump, 0)
    for index in range(count):
        kind, _, rva = struct.unpack_from("<3I", dump, directory + 12 * index)
        if kind == MEMORY_LIST_STREAM:
            (ranges,) = struct.unpack_from("<I", dump, rva)
            for r in range(ranges):
                start, size, _ = struct.unpack_from("<QII", dump, rva + 4 + 16 * r)
                yield start, start + size


def check_dump(dump, secret, argument, addresses, program):
    """The environment and the start-up block stay out of the dump; the crash is still readable."""
    check(secret.encode() not in dump, "the dump does not hold the environment")
    check(dump.count(argument.encode()) == 1, "the argument strings are in the command-line stream only (%d)"
          % dump.count(argument.encode()))
    ranges = list(memory_ranges(dump))
    check(bool(ranges), "the dump holds stack memory")
    for name, address in addresses.items():
        check(not any(start <= address < end for start, end in ranges),
              "no saved range holds the %s (%#x)" % (name, address))
    with tempfile.NamedTemporaryFile(suffix=".dmp") as copy:
        copy.write(dump)
        copy.flush()
        trace = subprocess.run(["lldb-14", "--batch", "-o", "target create --core %s %s" % (copy.name, program),
                                "-o", "thread backtrace"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=120).stdout.decode(errors="replace")
    check("CrashByNullWrite" in trace, "lldb finds the crashing function in the backtrace:\n" + trace[-2000:])


def main(program):
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X server: run the tests through scripts/with-services.sh")
        return 1
    reporter = os.path.join(os.path.dirname(os.path.realpath(program)), "VLMixdeskCrashReporter")
    check(os.access(reporter, os.X_OK), "VLMixdeskCrashReporter lies beside VLFieldcast")
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        secret = "secret-%s" % os.urandom(8).hex()
        argument = "argument-%s" % os.urandom(8).hex()
        env["FIELDCAST_TEST_TOKEN"] = secret
        runtime = env["XDG_RUNTIME_DIR"]
        before = set(processes_of(reporter))
        with tempfile.TemporaryFile() as errors:
            # Not a pipe: the crash reporter inherits it and outlives the program.
            run = subprocess.run([program, "--simulated-devices", "--crash-when-running", argument], env=env,
                                 stdout=subprocess.DEVNULL, stderr=errors, timeout=120)
            errors.seek(0)
            said = errors.read().decode(errors="replace")
        check(run.returncode == -signal.SIGSEGV, "the program ends by SIGSEGV (%d)" % run.returncode)
        found = re.search(r"crash-test: random-bytes (0x[0-9a-f]+) argument-strings (0x[0-9a-f]+)", said)
        check(found is not None, "the test build tells where the start-up block lies")
        addresses = {"random bytes": int(found.group(1), 16), "argument strings": int(found.group(2), 16)} \
            if found else {}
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
        dumps = [n for n in names if n.endswith(".dmp")]
        if dumps:
            check_dump(zipfile.ZipFile(archive).read(dumps[0]), secret, argument, addresses,
                       os.path.realpath(program))
        check(remove_guard_objects(runtime), "the crashed program's single-instance objects are removed")
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
