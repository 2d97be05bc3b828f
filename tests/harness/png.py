"""PNG files for the tests of the player's picture: true colour, grey, palette with transparency,
8 or 16 bits a channel, and files whose header claims more than their data holds."""

import struct
import zlib

_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_bytes(width, height, pixel, *, colour_type=2, bit_depth=8, palette=None, alpha=None):
    """The bytes of a PNG file. pixel(x, y) gives the samples of one pixel as a tuple (r, g, b)
    for colour type 2, (r, g, b, a) for 6, (index,) for 3; samples are written in bit_depth bits
    (8 or 16). A palette is a list of (r, g, b); alpha, the opacity of its first entries."""
    size = bit_depth // 8
    rows = b"".join(
        b"\0" + b"".join(v.to_bytes(size, "big") for x in range(width) for v in pixel(x, y))
        for y in range(height))
    chunks = [_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type,
                                          0, 0, 0))]
    if palette is not None:
        chunks.append(_chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
    if alpha is not None:
        chunks.append(_chunk(b"tRNS", bytes(alpha)))
    chunks.append(_chunk(b"IDAT", zlib.compress(rows)))
    chunks.append(_chunk(b"IEND", b""))
    return _SIGNATURE + b"".join(chunks)


def claimed_png_bytes(width, height, rows_given):
    """A grey PNG whose header claims width x height pixels but whose data holds only the first
    rows_given rows of zeros: a few kilobytes that claim far more."""
    rows = (b"\0" + b"\0" * width) * rows_given
    return (_SIGNATURE
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(rows, 9)) + _chunk(b"IEND", b""))
