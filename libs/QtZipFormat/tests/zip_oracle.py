#!/usr/bin/env python3
"""Independent zip oracle for the tests, on Python's zipfile.

  zip_oracle.py read ARCHIVE       prints the archive's entries as JSON
  zip_oracle.py write KIND ARCHIVE writes an archive of KIND (stored, deflated, comment, descriptor)
                                   and prints the entries written as JSON
"""
import hashlib
import io
import json
import sys
import zipfile


def entry_record(info, data):
    return {
        "name": info.filename,
        "size": info.file_size,
        "compress_size": info.compress_size,
        "crc": info.CRC,
        "method": info.compress_type,
        "mode": info.external_attr >> 16,
        "create_system": info.create_system,
        "flag_bits": info.flag_bits,
        "header_offset": info.header_offset,
        "is_dir": info.is_dir(),
        "sha256": hashlib.sha256(data).hexdigest(),
        "data_hex": data.hex() if len(data) <= 256 else "",
    }


def read(path):
    with zipfile.ZipFile(path) as zf:
        bad = zf.testzip()
        entries = [entry_record(info, zf.read(info)) for info in zf.infolist()]
        print(json.dumps({"testzip": bad, "comment": zf.comment.decode("latin-1"), "entries": entries}))


class Unseekable(io.RawIOBase):
    """A write-only stream without seek, so that zipfile writes data descriptors."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        return self.sink.write(b)


SAMPLES = [
    ("hello.txt", b"Hello, zip reader!\n"),
    ("dir/repeat.bin", b"abcdefgh" * 4000),
    ("empty.txt", b""),
    ("Gr\u00fc\u00dfe/\u65e5\u672c.txt", "non-ASCII name \u00e9\n".encode("utf-8")),
]


def write(kind, path):
    method = zipfile.ZIP_STORED if kind == "stored" else zipfile.ZIP_DEFLATED
    sink = io.BytesIO()
    target = Unseekable(sink) if kind == "descriptor" else sink
    with zipfile.ZipFile(target, "w", compression=method) as zf:
        for name, data in SAMPLES:
            zf.writestr(name, data)
        if kind == "comment":
            zf.comment = b"archive comment"
    with open(path, "wb") as f:
        f.write(sink.getvalue())
    entries = [{"name": n, "sha256": hashlib.sha256(d).hexdigest(), "size": len(d)} for n, d in SAMPLES]
    print(json.dumps({"entries": entries}))


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
