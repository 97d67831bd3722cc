#!/usr/bin/env python3
"""icons.py GAME.exe OTHER.exe...

Checks that each OTHER program's icon (its first icon group, as Windows picks
it for the file) shows the game's: the same sizes with the same pixels, PNG
and 32-bit DIB images alike. Prints what differs; exits 1 then."""
import struct
import sys
import zlib

RT_ICON, RT_GROUP_ICON = 3, 14


def resources(data):
    """{type: {name: bytes}} of a PE file's resources (first language each)."""
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        raise ValueError('not a PE file')
    sections = struct.unpack_from('<H', data, pe + 6)[0]
    optional_size = struct.unpack_from('<H', data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from('<H', data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva = struct.unpack_from('<I', data, directories + 2 * 8)[0]
    if not rsrc_rva:
        return {}

    def offset(rva):
        table = optional + optional_size
        for i in range(sections):
            _, vsize, va, rawsize, raw = struct.unpack_from('<8sIIII', data, table + 40 * i)
            if va <= rva < va + max(vsize, rawsize):
                return raw + rva - va
        raise ValueError('RVA %#x is in no section' % rva)

    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from('<HH', data, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from('<II', data, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, types in entries(0):
        for name, names in entries(types & 0x7FFFFFFF):
            _, leaf = next(entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from('<II', data, base + leaf)
            found.setdefault(type_id, {})[name] = data[offset(rva):offset(rva) + size]
    return found


def png_pixels(png):
    """(width, height, RGBA rows) of an 8-bit RGBA PNG."""
    if png[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos, idat = 8, b''
    while pos < len(png):
        length, kind = struct.unpack_from('>I4s', png, pos)
        body = png[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError('PNG is not 8-bit RGBA, non-interlaced')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw, stride, rows, prior = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prior[x]
            c = prior[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return width, height, b''.join(rows)


def dib_pixels(dib):
    """(width, height, RGBA rows, top first) of a 32-bit icon DIB."""
    _, width, height2, _, bits = struct.unpack_from('<IiiHH', dib, 0)
    if bits != 32:
        raise ValueError('a %d-bit icon image (the game has 32-bit ones only)' % bits)
    height, stride = height2 // 2, width * 4
    rows = []
    for y in reversed(range(height)):
        row = dib[40 + y * stride:40 + (y + 1) * stride]
        rows.append(b''.join(bytes((row[x + 2], row[x + 1], row[x], row[x + 3])) for x in range(0, stride, 4)))
    return width, height, b''.join(rows)


def icon(path):
    """{(width, height): RGBA} of the program's first icon group."""
    found = resources(open(path, 'rb').read())
    groups = found.get(RT_GROUP_ICON)
    if not groups:
        raise ValueError('no icon group')
    group = groups[min(groups)]
    count = struct.unpack_from('<H', group, 4)[0]
    images = {}
    for i in range(count):
        image_id = struct.unpack_from('<H', group, 6 + 14 * i + 12)[0]
        data = found.get(RT_ICON, {}).get(image_id)
        if data is None:
            raise ValueError('image %d of the group is missing' % image_id)
        width, height, pixels = png_pixels(data) if data[:4] == b'\x89PNG' else dib_pixels(data)
        images[(width, height)] = pixels
    return images


def main(game, others):
    expected = icon(game)
    failed = False
    for path in others:
        try:
            shown = icon(path)
        except (ValueError, OSError, struct.error, zlib.error) as error:
            print('%s: %s' % (path, error))
            failed = True
            continue
        for size in sorted(set(expected) | set(shown)):
            if size not in shown:
                print('%s: no %dx%d image' % ((path,) + size))
            elif size not in expected:
                print('%s: a %dx%d image the game has not' % ((path,) + size))
            elif shown[size] != expected[size]:
                print('%s: the %dx%d image differs from the game\'s' % ((path,) + size))
            else:
                continue
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
