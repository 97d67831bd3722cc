#!/usr/bin/env python3
"""nsis_payload.py contains SETUP FILE: exit 0 when FILE's bytes are packed in SETUP.

Unpacks the data of an NSIS installer built with SetCompressor /SOLID lzma
(one LZMA stream holding the script's header and every packed file, each
stored whole after its length) and looks for the file's bytes in it.
"""
import lzma
import struct
import sys

SIGNATURE = struct.pack("<I", 0xDEADBEEF) + b"NullsoftInst"


def unpacked_data(setup: bytes) -> bytes:
    # The first header sits at a 512-byte boundary after the stub.
    for offset in range(0, len(setup) - 28, 512):
        if setup[offset + 4:offset + 20] == SIGNATURE:
            break
    else:
        raise ValueError("no NSIS first header")
    total = struct.unpack_from("<I", setup, offset + 24)[0]
    # Everything after the 28-byte first header, without the closing CRC.
    stream = setup[offset + 28:offset + total - 4]
    props, dict_size = stream[0], struct.unpack_from("<I", stream, 1)[0]
    lc, lp, pb = props % 9, (props // 9) % 5, props // 45
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}]
    return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(stream[5:])


def main() -> int:
    if len(sys.argv) != 4 or sys.argv[1] != "contains":
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    with open(sys.argv[2], "rb") as f:
        data = unpacked_data(f.read())
    with open(sys.argv[3], "rb") as f:
        needle = f.read()
    found = needle in data
    print(f"{sys.argv[3]}: {'packed' if found else 'not packed'} in {sys.argv[2]} ({len(data)} bytes unpacked)")
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
