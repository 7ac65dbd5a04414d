"""Lists a zip archive's entries as Python's zipfile reads them: name, size, and whether the
entry holds the crash record of the log. Fails when a CRC does not match."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        sys.exit("bad entry: " + bad)
    for name in archive.namelist():
        data = archive.read(name)
        print(name, len(data), int(b"[QVLFieldcast::CrashEvent] " in data))
