#!/usr/bin/env python3
"""Writes the seed corpora of the resource parsers' fuzz targets.

Compiles seeds.rc with llvm-rc and writes, beside this script,
corpus/resfile/ (the whole file, truncations and corruptions of it) and
corpus/dlgtemplate/ (each dialog of it, truncations, a bad item count).
Run it again after changing seeds.rc and commit the result.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def entries(res):
    pos = 0
    while pos + 8 <= len(res):
        data_size, header_size = struct.unpack_from("<II", res, pos)
        typ = struct.unpack_from("<HH", res, pos + 8)
        yield pos, header_size, data_size, typ
        pos = (pos + header_size + data_size + 3) & ~3


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    rc = sys.argv[1] if len(sys.argv) > 1 else "llvm-rc-14"
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "seeds.res")
        # "--" ends the options: llvm-rc reads a path such as /c... as a switch.
        subprocess.run([rc, "/nologo", "/FO", out, "--", os.path.join(HERE, "seeds.rc")], check=True)
        res = open(out, "rb").read()
    rdir = os.path.join(HERE, "corpus", "resfile")
    ddir = os.path.join(HERE, "corpus", "dlgtemplate")
    write(rdir, "whole", res)
    write(rdir, "empty", b"")
    for cut in (7, 31, 33, 64, len(res) // 2, len(res) - 3):
        write(rdir, "cut-%d" % cut, res[:cut])
    bad_header = bytearray(res)
    struct.pack_into("<I", bad_header, 36, 0x7FFFFFF0)  # second entry's HeaderSize
    write(rdir, "header-too-big", bytes(bad_header))
    bad_data = bytearray(res)
    struct.pack_into("<I", bad_data, 32, 0xFFFFFFF0)  # second entry's DataSize
    write(rdir, "data-too-big", bytes(bad_data))
    unterminated = struct.pack("<II", 0, 32) + b"A\0" * 12
    write(rdir, "name-unterminated", unterminated)
    n = 0
    for pos, header_size, data_size, typ in entries(res):
        if typ == (0xFFFF, 5):
            data = res[pos + header_size:pos + header_size + data_size]
            write(ddir, "dialog-%d" % n, data)
            write(ddir, "dialog-%d-cut" % n, data[: len(data) * 2 // 3])
            many = bytearray(data)
            count_at = 16 if data[:4] == b"\x01\x00\xff\xff" else 8
            struct.pack_into("<H", many, count_at, 0xFFFF)
            write(ddir, "dialog-%d-count" % n, bytes(many))
            n += 1


if __name__ == "__main__":
    main()
