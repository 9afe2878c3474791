#!/usr/bin/env python3
"""Writes the seed corpora of the resource parsers' fuzz targets.

Compiles seeds.rc with llvm-rc and writes, beside this script,
corpus/resfile/ (the whole file, truncations and corruptions of it) and
corpus/dlgtemplate/ (each dialog of it, truncations, a bad item count);
and corpus/dib/ from the writers of ../tests/fixtures/make_dib_fixtures.py
(BMP files and packed DIBs of every depth, run-length data, icon images and
directories, truncations and lying headers).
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


def dib_corpus():
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))
    import make_dib_fixtures as mk

    ddir = os.path.join(HERE, "corpus", "dib")
    rows = [[(x * 7 + y * 3) & 0xFF for x in range(5)] for y in range(3)]
    pal = [mk.palette16(i) for i in range(16)]

    def masked(bits):
        return [[v % (1 << bits) for v in r] for r in rows]

    seeds = {
        "bits1": mk.dib(5, masked(1), 1, pal[:2]),
        "bits4": mk.dib(5, masked(4), 4, pal),
        "bits8-top-down": mk.dib(5, rows, 8, pal, top_down=True),
        "bits16": mk.dib(5, [[v * 257 for v in r] for r in rows], 16),
        "bits16-565": mk.dib(5, [[v * 257 for v in r] for r in rows], 16, compression=3,
                             masks=(0xF800, 0x07E0, 0x001F)),
        "bits16-v2": mk.dib(5, [[v * 257 for v in r] for r in rows], 16, compression=3,
                            masks=(0xF800, 0x07E0, 0x001F), header=52),
        "bits24": mk.dib(5, [[v * 0x010203 for v in r] for r in rows], 24),
        "bits32-v5-alpha": mk.dib(5, [[v * 0x01010101 for v in r] for r in rows], 32, compression=3,
                                  masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), header=124),
        "bits32-alphabitfields": mk.dib(5, [[v << 24 | v for v in r] for r in rows], 32, compression=6,
                                        masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "bits32-v3": mk.dib(5, [[v << 24 | v for v in r] for r in rows], 32, compression=3,
                            masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), header=56),
    }
    for name, (packed, bits_at) in seeds.items():
        write(ddir, name + ".bmp", mk.bmp_file(packed, bits_at))
        write(ddir, name + ".dib", packed)
    core = struct.pack("<IHHHH", 12, 3, 2, 1, 8) + b"\x10\x20\x30" * 256 + bytes(range(8))
    write(ddir, "core8.dib", core)
    for bits, stream in ((8, b"\x06\x01\x00\x00\x00\x03\x02\x03\x01\x00\x00\x00\x01\x02\x00\x02\x02\x00\x01\x03\x00\x01"),
                         (4, b"\x04\x12\x00\x00\x00\x03\x31\x20\x00\x01")):
        packed, bits_at = mk.dib(4, [[0] * 4] * 3, bits, pal[:4], compression=1 if bits == 8 else 2)
        packed = bytearray(packed[:bits_at] + stream)
        struct.pack_into("<I", packed, 20, len(stream))  # biSizeImage: the stream's length
        packed = bytes(packed)
        write(ddir, "rle%d.dib" % bits, packed)
        write(ddir, "rle%d.bmp" % bits, mk.bmp_file(packed, bits_at))
        write(ddir, "rle%d-cut.dib" % bits, packed[:-3])
    ico = mk.fixture_ico()
    write(ddir, "two-sizes.ico", ico)
    write(ddir, "two-sizes-cut.ico", ico[: len(ico) // 2])
    write(ddir, "icon-image-4", ico[38:38 + 296])
    group = struct.pack("<HHH", 0, 1, 2) + struct.pack("<BBBBHHIH", 16, 16, 16, 0, 1, 4, 296, 1) + \
        struct.pack("<BBBBHHIH", 32, 32, 0, 0, 1, 32, 4264, 2)
    write(ddir, "group", group)
    whole = mk.fixture_bmp4()
    for cut in (10, 20, 60, len(whole) - 3):
        write(ddir, "bits4-cut-%d.bmp" % cut, whole[:cut])
    for name, at, value in (("huge", 18, 0x7FFFFFFF), ("int-min-height", 22, 0x80000000),
                            ("offset-past-end", 10, 0xFFFFFFF0), ("palette-past-end", 46, 0x40000000)):
        lying = bytearray(whole)
        struct.pack_into("<I", lying, at, value)
        write(ddir, name + ".bmp", bytes(lying))


def main():
    dib_corpus()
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
