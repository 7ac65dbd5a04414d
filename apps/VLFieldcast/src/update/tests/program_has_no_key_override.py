"""The program carries no way to replace the key that update archives are checked against: the
tests' seams, that override among them, live in a test-only library that the program must not
link. Reads with nm the functions and data that library defines, and fails for each of them that
the binary defines too.

Usage: program_has_no_key_override.py <libfieldcast_update_testing.a> <binary>"""
import os
import subprocess
import sys

STRONG = set("TDBR")  # weak symbols (inline functions, templates) are defined wherever they are used


def defined(path):
    """The demangled names of the symbols the file defines, by their nm type letters."""
    listing = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True, check=True)
    symbols = {}
    for line in listing.stdout.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and len(fields[1]) == 1:
            symbols.setdefault(fields[2], set()).add(fields[1])
    return symbols


def main(library, binary):
    seams = sorted(name for name, kinds in defined(library).items() if kinds & STRONG)
    if not seams:
        print("FAIL: the test-only library %s defines nothing" % library)
        return 1
    symbols = defined(binary)
    if len(symbols) < 1000:
        print("FAIL: the symbol table of %s is missing (%d symbols)" % (binary, len(symbols)))
        return 1
    found = [name for name in seams if name in symbols]
    for name in found:
        print("FAIL: %s defines %s" % (os.path.basename(binary), name))
    print("%d test-only symbols, %d failures" % (len(seams), len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
