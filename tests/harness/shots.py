"""Pictures of the window's client area: decoded from xwd dumps and compositors' PNG screenshots,
rendered as the game should draw them, compared pixel by pixel and saved as PNG files."""

import struct
import zlib
from pathlib import Path

from harness.checks import check
from harness.field import SCREEN_H, SCREEN_W


class Shot:
    """A picture of the client area: rows of 3-byte RGB pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def is_black(self):
        return self.rgb.count(0) == len(self.rgb)


def parse_xwd(data):
    """Decodes an xwd dump (ZPixmap, 24 or 32 bits per pixel, byte-wide channel masks)."""
    check(len(data) >= 100, "xwd output is too short")
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask,
     blue_mask, _bits_rgb, _map_entries, ncolors) = header[:20]
    check(pixmap_format == 2, f"xwd pixmap format {pixmap_format}, expected ZPixmap")
    check(bits_per_pixel in (24, 32), f"xwd with {bits_per_pixel} bits per pixel")
    offset = header_size + 12 * ncolors
    bpp = bits_per_pixel // 8
    check(len(data) >= offset + bytes_per_line * height, "xwd pixel data is cut short")

    def byte_of(mask):
        shift = (mask & -mask).bit_length() - 1
        check(mask >> shift == 0xFF and shift % 8 == 0, f"xwd channel mask {mask:#x}")
        index = shift // 8
        return index if byte_order == 0 else bpp - 1 - index

    channels = [byte_of(m) for m in (red_mask, green_mask, blue_mask)]
    rows = bytearray()
    for y in range(height):
        start = offset + y * bytes_per_line
        rows += data[start:start + width * bpp]
    rgb = bytearray(width * height * 3)
    for out, index in enumerate(channels):
        rgb[out::3] = rows[index::bpp]
    return Shot(width, height, rgb)


def write_png(path, shot):
    """Writes a Shot as an 8-bit RGB PNG."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + shot.row(y) for y in range(shot.height))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(png)


def render(pictures, placements, width=SCREEN_W, height=SCREEN_H):
    """The frame the game should show: black, with the pictures (harness.pictures) keyed onto it
    in the order of the placements, each a (kind, x, y) of its top-left corner."""
    rgb = bytearray(width * height * 3)
    for kind, x, y in placements:
        picture = pictures[kind]
        for r in range(picture.height):
            sy = y + r
            if not 0 <= sy < height:
                continue
            for c in range(picture.width):
                sx = x + c
                if picture.opaque[r][c] and 0 <= sx < width:
                    i = (sy * width + sx) * 3
                    rgb[i:i + 3] = picture.rows[r][c * 3:c * 3 + 3]
    return Shot(width, height, rgb)


def first_difference(shot, expected):
    """Where two shots first differ, as text, or None when they are equal."""
    if shot.rgb == expected.rgb:
        return None
    for i in range(0, len(shot.rgb), 3):
        if shot.rgb[i:i + 3] != expected.rgb[i:i + 3]:
            y, x = divmod(i // 3, shot.width)
            return (f"pixel ({x}, {y}) is {tuple(shot.rgb[i:i + 3])}, expected "
                    f"{tuple(expected.rgb[i:i + 3])}")
    return "sizes differ"


def parse_png(data):
    """Decodes an 8-bit RGB or RGBA PNG (as compositors' screenshots are) into a Shot."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file")
    at, header, packed = 8, None, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    check(header is not None, "PNG without a header")
    width, height, depth, colour, _compression, _filter, interlace = header
    check(depth == 8 and colour in (2, 6) and interlace == 0,
          f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    raw = zlib.decompress(packed)
    rgb = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride if kind else 0):
            left = row[i - bpp] if i >= bpp else 0
            up, corner = previous[i], previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                    else corner)) & 0xFF
        previous = row
        if bpp == 3:
            rgb += row
        else:
            pixels = bytearray(width * 3)
            for channel in range(3):
                pixels[channel::3] = row[channel::4]
            rgb += pixels
    return Shot(width, height, rgb)
