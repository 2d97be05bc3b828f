#!/usr/bin/env python3
"""Reads the game's field in an xwd dump, for the bench scripts: weston's output window for the
Wayland ones (through bench/weston_session.sh), the game's own window for the X11 ones (through
bench/x_session.sh), and the pieces' sizes from the game's table.

  xwd_field.py find SCALE FILE
      Prints the top-left corner "X Y" of the game's field in the dump: the topmost run of exactly
      800 x SCALE black pixels with something else on both sides and just above it (the window's
      title bar), while the field's top rows are still empty. Prints nothing when there is none.
  xwd_field.py digest X Y WIDTH HEIGHT FILE
      Prints a digest of that rectangle's pixels, so that two dumps can be compared.
  xwd_field.py free X Y SCALE WIDTH HEIGHT FILE
      Prints the field position "U V" (in the field's own units) of the top-left corner of the
      topmost, then leftmost, rectangle of WIDTH x HEIGHT units that is black all over in the
      field whose top-left corner lies at X, Y in the dump: room where a carried piece shows
      whole. Prints nothing when there is none. SCALE may have a fraction (a field scaled to
      fit a full screen); each unit is then read at the pixel where its block starts.
  xwd_field.py piece KIND
      Prints the size "WIDTH HEIGHT" of the picture of KIND (BottomLeft, BottomRight, TopLeft or
      TopRight), read from the game's own table, game/piece_kinds.h.
"""

import hashlib
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from harness.field import KINDS  # noqa: E402  (the game's table of pictures)

FIELD_WIDTH = 800
FIELD_HEIGHT = 600


def read_xwd(path):
    """The dump's width, height and pixels, three bytes each (red, green, blue), row by row.
    ZPixmap dumps of 24 or 32 bits a pixel with byte-wide channels only."""
    with open(path, "rb") as dump:
        data = dump.read()
    if len(data) < 100:
        raise SystemExit(f"{path}: no xwd dump")
    header = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, width, height, byte_order = header[0], header[2], *header[4:6], \
        header[7]
    bits_per_pixel, bytes_per_line, masks, colours = header[11], header[12], header[14:17], \
        header[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit(f"{path}: an xwd dump of format {pixmap_format}, {bits_per_pixel} bits")
    pixel = bits_per_pixel // 8
    offset = header_size + 12 * colours
    rows = b"".join(data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * pixel]
                    for y in range(height))
    if len(rows) != width * height * pixel:
        raise SystemExit(f"{path}: the dump is cut short")
    rgb = bytearray(width * height * 3)
    for channel, mask in enumerate(masks):
        shift = (mask & -mask).bit_length() - 1
        if mask >> shift != 0xFF or shift % 8:
            raise SystemExit(f"{path}: a channel mask of {mask:#x}")
        index = shift // 8 if byte_order == 0 else pixel - 1 - shift // 8
        rgb[channel::3] = rows[index::pixel]
    return width, height, bytes(rgb)


def row(dump, y, x0, x1):
    width, _height, rgb = dump
    return rgb[(y * width + x0) * 3:(y * width + x1) * 3]


def find(scale, path):
    dump = read_xwd(path)
    width, height = dump[0], dump[1]
    span = FIELD_WIDTH * scale
    black = bytes(span * 3)
    for y in range(1, height):
        whole = row(dump, y, 0, width)
        start = 0
        while (found := whole.find(black, start)) >= 0:
            start = found + 1
            if found % 3:
                continue
            x = found // 3
            # Exactly the field's width, with the title bar above it.
            if x == 0 or x + span >= width:
                continue
            if not any(row(dump, y, x - 1, x)) or not any(row(dump, y, x + span, x + span + 1)):
                continue
            if row(dump, y - 1, x, x + span) == black:
                continue
            print(x, y)
            return


def digest(x, y, width, height, path):
    dump = read_xwd(path)
    if x + width > dump[0] or y + height > dump[1]:
        raise SystemExit(f"{path}: the rectangle lies outside the dump")
    hasher = hashlib.sha256()
    for line in range(y, y + height):
        hasher.update(row(dump, line, x, x + width))
    print(hasher.hexdigest())


def free(x, y, scale, width, height, path):
    dump = read_xwd(path)
    if x + int(FIELD_WIDTH * scale) > dump[0] or y + int(FIELD_HEIGHT * scale) > dump[1]:
        raise SystemExit(f"{path}: the field lies outside the dump")
    # Lit units so far: lit[v][u] counts the units above and left of (u, v) that are not black,
    # each unit read at the top-left pixel of its block.
    lit = [[0] * (FIELD_WIDTH + 1)]
    for v in range(FIELD_HEIGHT):
        line = row(dump, y + int(v * scale), x, x + int(FIELD_WIDTH * scale))
        above = lit[-1]
        counts = [0]
        running = 0
        for u in range(FIELD_WIDTH):
            start = int(u * scale) * 3
            running += line[start:start + 3] != b"\0\0\0"
            counts.append(above[u + 1] + running)
        lit.append(counts)
    for v in range(FIELD_HEIGHT - height + 1):
        for u in range(FIELD_WIDTH - width + 1):
            if (lit[v + height][u + width] - lit[v][u + width] - lit[v + height][u]
                    + lit[v][u]) == 0:
                print(u, v)
                return


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "find":
        find(int(arguments[1]), arguments[2])
    elif len(arguments) == 6 and arguments[0] == "digest":
        digest(*(int(a) for a in arguments[1:5]), arguments[5])
    elif len(arguments) == 7 and arguments[0] == "free":
        free(int(arguments[1]), int(arguments[2]), float(arguments[3]),
             *(int(a) for a in arguments[4:6]), arguments[6])
    elif len(arguments) == 2 and arguments[0] == "piece" and arguments[1] in KINDS:
        _file, width, height = KINDS[arguments[1]]
        print(width, height)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
