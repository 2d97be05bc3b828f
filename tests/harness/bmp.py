"""BMP files for the tests: plain pictures of one colour to give the game, and the forms of the
game's own pictures read back."""

import struct
from pathlib import Path

from harness.checks import check


def write_bmp(path, width, height, colour=(40, 90, 160)):
    """Writes a plain 24-bit BMP, bottom row first, of one colour."""
    row = bytes(colour[::-1]) * width
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0,
                       0)
    Path(path).write_bytes(header + info + pixels)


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
