"""Self-test of the window tests' harness, without a display: the piece finder finds known
placements of the real pictures back, exactly and nothing else, captures (xwd dumps and PNG
screenshots) decode and compare as they should, and the field is found in a compositor's output
only where it is framed all round. A fault here would otherwise pass for a fault of the game, or hide one."""

import os
import struct
import unittest
import zlib
from unittest import mock

from harness.field import SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.pictures import load_pictures
from harness.compositors import field_in
from harness.shots import Shot, first_difference, parse_png, parse_xwd, render
from harness.wine import program_command, wine_env

# Scenes of placements, drawn in order: a later piece covers an earlier one.
SCENES = {
    "one of each kind in the open": [
        ("BottomLeft", 10, 467), ("BottomRight", 263, 487), ("TopLeft", 420, 100),
        ("TopRight", 600, 300)],
    "the assembled picture": [
        ("BottomLeft", 276, 467), ("BottomRight", 400, 487), ("TopRight", 400, 332),
        ("TopLeft", 282, 338)],
    "a pile of one kind, each partly covering the one before": [
        ("BottomRight", 100, 487), ("BottomRight", 150, 470), ("BottomRight", 200, 452)],
    "pieces partly outside each edge": [
        ("TopRight", -60, 100), ("BottomLeft", 740, 200), ("TopLeft", 300, -70),
        ("BottomRight", 500, 540)],
    "no piece": [],
}


class FinderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pictures = load_pictures()

    def test_finds_every_placement_and_nothing_else(self):
        for name, placements in SCENES.items():
            with self.subTest(scene=name):
                found = find_pieces(render(self.pictures, placements), self.pictures)
                self.assertCountEqual([(p.kind, p.x, p.y) for p in found], placements)

    def test_wrong_colours_are_not_a_piece(self):
        # The game drawing red and blue swapped, or every colour one step off, shows no piece.
        placements = SCENES["one of each kind in the open"]
        shot = render(self.pictures, placements)
        swapped = bytearray(shot.rgb)
        swapped[0::3], swapped[2::3] = shot.rgb[2::3], shot.rgb[0::3]
        dimmed = bytes(max(v - 1, 0) for v in shot.rgb)
        for name, rgb in (("red and blue swapped", swapped), ("one step darker", dimmed)):
            with self.subTest(name):
                found = find_pieces(Shot(SCREEN_W, SCREEN_H, rgb), self.pictures)
                self.assertEqual([str(p) for p in found], [])


def xwd(pixels, width, bits_per_pixel, byte_order, padding=4):
    """An xwd dump of rows of (r, g, b) in the 0x00RRGGBB visual of a 24-bit X server, each
    row followed by padding bytes."""
    size = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"
    bytes_per_line = width * size + padding
    data = b"".join(b"".join((r << 16 | g << 8 | b).to_bytes(size, endian) for r, g, b in row)
                    + b"\0" * padding for row in pixels)
    header = struct.pack(">25I", 100 + 4, 7, 2, 24, width, len(pixels), 0, byte_order, 32,
                         byte_order, 32, bits_per_pixel, bytes_per_line, 4, 0xFF0000, 0xFF00,
                         0xFF, 8, 256, 0, width, len(pixels), 0, 0, 0)
    return header + b"win\0" + data


def paeth(left, up, corner):
    p = left + up - corner
    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
    return left if pa <= pb and pa <= pc else up if pb <= pc else corner


def png(pixels, width, channels, row_filter):
    """A PNG of rows of pixels, 3 or 4 channels (alpha 255), every row under one filter."""
    raw, previous = b"", bytes(width * channels)
    for row in pixels:
        line = b"".join(bytes(p) + (b"\xff" if channels == 4 else b"") for p in row)
        out = bytearray()
        for i, value in enumerate(line):
            left = line[i - channels] if i >= channels else 0
            corner = previous[i - channels] if i >= channels else 0
            guess = (0, left, previous[i], (left + previous[i]) // 2,
                     paeth(left, previous[i], corner))[row_filter]
            out.append((value - guess) & 0xFF)
        raw += bytes([row_filter]) + bytes(out)
        previous = line

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    header = struct.pack(">IIBBBBB", width, len(pixels), 8, 2 if channels == 3 else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


class ShotTest(unittest.TestCase):
    PIXELS = [[(1, 2, 3), (200, 100, 50), (255, 0, 255)], [(0, 0, 0), (9, 8, 7), (10, 20, 30)]]

    def test_xwd_forms_decode_to_the_same_pixels(self):
        for bits in (24, 32):
            for order in (0, 1):
                with self.subTest(bits_per_pixel=bits, byte_order=order):
                    shot = parse_xwd(xwd(self.PIXELS, 3, bits, order))
                    self.assertEqual((shot.width, shot.height), (3, 2))
                    self.assertEqual([[shot.pixel(x, y) for x in range(3)] for y in range(2)],
                                     self.PIXELS)

    def test_png_forms_decode_to_the_same_pixels(self):
        for channels in (3, 4):
            for row_filter in range(5):
                with self.subTest(channels=channels, row_filter=row_filter):
                    shot = parse_png(png(self.PIXELS, 3, channels, row_filter))
                    self.assertEqual((shot.width, shot.height), (3, 2))
                    self.assertEqual([[shot.pixel(x, y) for x in range(3)] for y in range(2)],
                                     self.PIXELS)

    def test_the_field_is_found_only_where_it_is_framed_all_round(self):
        def output(black_width):
            rgb = bytearray(b"\x30\x50\x70" * 1024 * 768)
            for y in range(50, 50 + SCREEN_H):
                rgb[(y * 1024 + 100) * 3:(y * 1024 + 100 + black_width) * 3] = bytes(
                    black_width * 3)
            return Shot(1024, 768, rgb)
        self.assertEqual(field_in(output(SCREEN_W)), (100, 50))
        # A window wider than the field, as a tiled or maximised one is: no field.
        self.assertIsNone(field_in(output(SCREEN_W + 20)))

    def test_first_difference_names_the_first_pixel_that_differs(self):
        expected = Shot(3, 2, bytes(18))
        shot = Shot(3, 2, bytes(10) + b"\x05" + bytes(7))
        self.assertIsNone(first_difference(expected, Shot(3, 2, bytes(18))))
        self.assertEqual(first_difference(shot, expected),
                         "pixel (0, 1) is (0, 5, 0), expected (0, 0, 0)")


class WineTest(unittest.TestCase):
    def test_programs_run_under_wine_only_when_it_is_named(self):
        table = [({}, ["/b/pilework", "x"]),
                 ({"PILEWORK_WINE": "/w/wine64"}, ["/w/wine64", "/b/pilework", "x"])]
        for extra, command in table:
            with self.subTest(env=extra), mock.patch.dict(os.environ, extra):
                if not extra:
                    os.environ.pop("PILEWORK_WINE", None)
                self.assertEqual(program_command("/b/pilework", "x"), command)

    def test_wine_env_silences_wine_and_keeps_the_base(self):
        env = wine_env({"WINEPREFIX": "/p", "WINEDEBUG": "+all"}, DISPLAY=":5")
        self.assertEqual(env, {"WINEPREFIX": "/p", "WINEDEBUG": "-all", "DISPLAY": ":5"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
