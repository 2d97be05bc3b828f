"""Seeds for the picture header fuzzer: a small file of each kind the header readers know, and a
JPEG header whose EXIF segment turns the picture, big- and little-endian."""

import struct

from harness.png import png_bytes
from write_seeds import SEEDS as BMP_SEEDS


def _jpeg_with_orientation(orientation, order):
    """A JPEG's first segments: APP1 with one EXIF orientation tag, then a baseline frame header
    of 40 x 30 pixels. Enough for the header readers, which stop at the frame header."""
    endian = ">" if order == b"MM" else "<"
    tiff = order + struct.pack(endian + "HI", 42, 8)
    tiff += struct.pack(endian + "H", 1) + struct.pack(endian + "HHIHH", 0x0112, 3, 1,
                                                       orientation, 0)
    tiff += struct.pack(endian + "I", 0)
    app1 = b"Exif\0\0" + tiff
    frame = struct.pack(">BHHB", 8, 30, 40, 3) + b"\x01\x11\x00\x02\x11\x01\x03\x11\x01"
    return (b"\xff\xd8" + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
            + b"\xff\xc0" + struct.pack(">H", len(frame) + 2) + frame + b"\xff\xd9")


SEEDS = {
    "png_rgb": png_bytes(3, 2, lambda x, y: (x * 80, y * 100, 7)),
    "png_palette": png_bytes(2, 2, lambda x, y: ((x + y) % 2,), colour_type=3,
                             palette=[(0, 0, 0), (255, 0, 255)], alpha=[0]),
    "jpeg_exif_mm_6": _jpeg_with_orientation(6, b"MM"),
    "jpeg_exif_ii_8": _jpeg_with_orientation(8, b"II"),
    "gif": b"GIF89a" + struct.pack("<HH", 5, 4) + b"\0\0\0" + b";",
    "webp": b"RIFF" + struct.pack("<I", 22) + b"WEBPVP8X" + struct.pack("<I", 10)
            + b"\0\0\0\0" + (4).to_bytes(3, "little") + (2).to_bytes(3, "little"),
    "tiff": b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 2)
            + struct.pack("<HHII", 256, 4, 1, 6) + struct.pack("<HHII", 257, 4, 1, 5)
            + struct.pack("<I", 0),
    "tga": bytes([0, 0, 2]) + bytes(9) + struct.pack("<HH", 3, 2) + bytes([24, 0]) + bytes(18),
    **{"bmp_" + name: data for name, data in list(BMP_SEEDS.items())[:4]},
}
