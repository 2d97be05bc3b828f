#!/usr/bin/env python3
"""Writes a seed corpus of tiny BMP files, one per form the reader accepts, into a directory.

Usage: PYTHONPATH=tests fuzz/write_seeds.py DIRECTORY (from the repository's root; the files
are built by the test harness's BMP writer)
"""
import pathlib
import sys

from harness.bmp import bmp_bytes as bmp

GREYS = [0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF]
SEEDS = {
    "1bit_info.bmp": bmp(9, 2, 1, palette=[0xFF00FF, 0x204060], rows=[[0xA5, 0x80], [0x5A, 0x00]]),
    "1bit_core.bmp": bmp(3, 2, 1, header_size=12, palette=[0, 0xFFFFFF], rows=[[0xA0], [0x40]]),
    "4bit_info.bmp": bmp(3, 2, 4, colours_used=4, palette=GREYS, rows=[[0x01, 0x20], [0x32, 0x10]]),
    "4bit_core.bmp": bmp(2, 1, 4, header_size=12, palette=GREYS * 4, rows=[[0x13]]),
    "8bit_info.bmp": bmp(3, 2, 8, colours_used=4, palette=GREYS, rows=[[0, 1, 2], [3, 9, 0]]),
    "16bit_555.bmp": bmp(2, 2, 16, rows=[[0x7C00, 0x03E0], [0x001F, 0x4210]]),
    "16bit_565.bmp": bmp(2, 2, 16, compression=3, masks=[0xF800, 0x07E0, 0x001F],
                         rows=[[0xF800, 0x07E0], [0x001F, 0xFFFF]]),
    "24bit.bmp": bmp(3, 2, 24, rows=[[0xFF00FF, 0x123456, 0], [0xABCDEF, 0xFF00FE, 1]]),
    "24bit_top_down.bmp": bmp(2, -2, 24, rows=[[0x112233, 0x445566], [0x778899, 0xAABBCC]]),
    "32bit_masks.bmp": bmp(2, 1, 32, compression=3, masks=[0xFF, 0xFF00, 0xFF0000],
                           rows=[[0x00332211, 0x00665544]]),
    "32bit_v2_masks.bmp": bmp(2, 1, 32, header_size=52, compression=3,
                              masks=[0xFF, 0xFF00, 0xFF0000], rows=[[0x80332211, 0x00665544]]),
    "32bit_v3_alpha.bmp": bmp(2, 2, 32, header_size=56, compression=3,
                              masks=[0xFF0000, 0xFF00, 0xFF, 0xFF000000],
                              rows=[[0x80112233, 0x00445566], [0xFF778899, 0x01AABBCC]]),
    "16bit_565_v2.bmp": bmp(2, 1, 16, header_size=52, compression=3,
                            masks=[0xF800, 0x07E0, 0x001F], rows=[[0xF800, 0x07E0]]),
    "32bit_v4_alpha.bmp": bmp(2, 2, 32, header_size=108, compression=3,
                              masks=[0xFF0000, 0xFF00, 0xFF, 0xFF000000],
                              rows=[[0x80112233, 0x00445566], [0xFF778899, 0x01AABBCC]]),
    "32bit_v5.bmp": bmp(1, 1, 32, header_size=124, rows=[[0x12345678]]),
    "24bit_cut.bmp": bmp(2, 3, 24, rows=[[1, 2], [3, 4], [5, 6]], cut=14 + 40 + 12),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    directory = pathlib.Path(sys.argv[1])
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
