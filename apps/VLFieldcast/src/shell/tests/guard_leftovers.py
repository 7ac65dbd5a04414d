"""Runs the single-instance cases shuffled and repeated in one process, then checks that no System V
object is left on any key they used (the kernel's own lists in /proc/sysvipc)."""
import re
import subprocess
import sys

CASES = "StartUpInProcesses.*:SingleInstanceGuard.*"


def objects_on(keys):
    found = []
    for kind in ("sem", "shm"):
        with open(f"/proc/sysvipc/{kind}") as table:
            for line in table.readlines()[1:]:
                if int(line.split()[0]) in keys:
                    found.append(f"{kind}: {line.strip()}")
    return found


def main():
    run = subprocess.run([sys.argv[1], f"--gtest_filter={CASES}", "--gtest_shuffle", "--gtest_repeat=3"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    print(run.stdout)
    keys = {int(key) for pair in re.findall(r"^guard keys: (-?\d+) (-?\d+)$", run.stdout, re.M) for key in pair}
    left = objects_on(keys)
    for line in left:
        print("left behind:", line)
    if run.returncode != 0 or not keys or left:
        print(f"exit {run.returncode}, {len(keys)} keys, {len(left)} objects left")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
