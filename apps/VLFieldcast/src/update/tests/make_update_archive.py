"""Writes a gzip-compressed tar update archive of one kind: python3 make_update_archive.py KIND OUT

good        VLUpdater (a script that records its folder and argument count in VLUpdater.ran) and
            an Update.app tree
dotdot      good, plus the member "../x"
absolute    good, plus the member "/tmp/vl-absolute-x"
symlink     good, plus a symbolic link Update.app/link -> /etc
hardlink    good, plus a hard link Update.app/hard -> VLUpdater
device      good, plus a character device Update.app/dev
noupdater   only the Update.app tree
updaterdir  the Update.app tree and a folder named VLUpdater"""
import io
import sys
import tarfile

UPDATER = b'#!/bin/sh\nprintf "%s\\n%s\\n" "$PWD" "$#" > "$0.ran"\n'


def add_file(tar, name, data, mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    tar.addfile(info, io.BytesIO(data))


def add_special(tar, name, kind, target=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = target
    info.mode = 0o755 if kind == tarfile.DIRTYPE else 0o644
    tar.addfile(info)


def main():
    kind, out = sys.argv[1], sys.argv[2]
    with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        add_special(tar, "Update.app", tarfile.DIRTYPE)
        add_special(tar, "Update.app/Contents", tarfile.DIRTYPE)
        add_file(tar, "Update.app/Contents/Info.plist", b"<plist/>\n")
        if kind == "updaterdir":
            add_special(tar, "VLUpdater", tarfile.DIRTYPE)
        elif kind != "noupdater":
            add_file(tar, "VLUpdater", UPDATER, 0o755)
        if kind == "dotdot":
            add_file(tar, "../x", b"outside\n")
        elif kind == "absolute":
            add_file(tar, "/tmp/vl-absolute-x", b"outside\n")
        elif kind == "symlink":
            add_special(tar, "Update.app/link", tarfile.SYMTYPE, "/etc")
        elif kind == "hardlink":
            add_special(tar, "Update.app/hard", tarfile.LNKTYPE, "VLUpdater")
        elif kind == "device":
            add_special(tar, "Update.app/dev", tarfile.CHRTYPE)


if __name__ == "__main__":
    main()
