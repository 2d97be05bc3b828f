"""BMP files for the tests: plain pictures of one colour to give the game, and the forms of the
game's own pictures read back."""

import struct
from pathlib import Path

from harness.checks import check


def bmp_bytes(width, height, bits, *, header_size=40, compression=0, masks=(), palette=(),
              colours_used=0, rows=None, cut=None):
    """The bytes of a BMP file. Rows are in the order stored (bottom row first for a positive
    height), each a list of pixel values (0xRRGGBB for 24 bits; below 16 bits, bytes of packed
    indexes), padded to 4 bytes; a header of 52 bytes or more holds the masks, after a shorter
    one they follow it; cut keeps only that many bytes."""
    pixel_bytes = bits // 8 if bits >= 16 else 1
    data = b""
    for row in rows or []:
        packed = b"".join(v.to_bytes(pixel_bytes, "little") for v in row)
        data += packed.ljust((len(packed) + 3) // 4 * 4, b"\0")
    if header_size == 12:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                             len(data), 2835, 2835, colours_used, 0)
        if header_size >= 52:
            header += struct.pack("<4I", *(list(masks) + [0] * 4)[:4])
        header = header.ljust(header_size, b"\0")[:header_size]
    extra = b"" if header_size >= 52 else b"".join(struct.pack("<I", m) for m in masks)
    entry = 3 if header_size == 12 else 4
    table = b"".join(struct.pack("<I", c)[:entry] for c in palette)
    offset = 14 + len(header) + len(extra) + len(table)
    body = header + extra + table + data
    whole = b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body
    return whole[:cut] if cut is not None else whole


def write_bmp(path, width, height, colour=(40, 90, 160)):
    """Writes a plain 24-bit BMP of one colour."""
    red, green, blue = colour
    row = [red << 16 | green << 8 | blue] * width
    Path(path).write_bytes(bmp_bytes(width, height, 24, rows=[row] * height))


def read_bmp(path):
    """Reads an uncompressed (or standard-mask) 8, 24 or 32-bit BMP into (width, height, rows),
    rows top first, each a list of (r, g, b) tuples."""
    data = Path(path).read_bytes()
    check(data[:2] == b"BM" and len(data) >= 54, f"{path} is not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    info_size, width, height, _planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    check(info_size >= 40 and compression in (0, 3) and bits in (8, 24, 32),
          f"{path}: BMP form (header {info_size}, {bits} bits, compression {compression}) "
          "not read by the test harness")
    if compression == 3:
        masks = struct.unpack_from("<3I", data, 54)
        check(masks == (0xFF0000, 0xFF00, 0xFF), f"{path}: channel masks {masks}")
    palette = []
    if bits == 8:
        colours = struct.unpack_from("<I", data, 46)[0] or 256
        start = 14 + info_size
        palette = [(data[start + 4 * i + 2], data[start + 4 * i + 1], data[start + 4 * i])
                   for i in range(colours)]
    rows_h = abs(height)
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for r in range(rows_h):
        source = r if height < 0 else rows_h - 1 - r
        start = offset + source * stride
        line = data[start:start + stride]
        check(len(line) == stride, f"{path} ends early")
        if bits == 8:
            rows.append([palette[v] for v in line[:width]])
        else:
            step = bits // 8
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * step, step)])
    return width, rows_h, rows
