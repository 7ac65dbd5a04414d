"""The program carries no way to replace the key that update archives are checked against: the
tests' override lives in a test-only library that the program does not link. Reads the program's
symbol table with nm.

Usage: program_has_no_key_override.py <VLFieldcast>"""
import re
import subprocess
import sys


def main(program):
    symbols = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True, check=True)
    names = symbols.stdout.splitlines()
    if len(names) < 1000:
        print("FAIL: the program's symbol table is missing (%d symbols)" % len(names))
        return 1
    found = [line for line in names if re.search(r"SigningKey\w*ForTesting", line)]
    for line in found:
        print("FAIL: the program defines %s" % line)
    print("%d failures" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
