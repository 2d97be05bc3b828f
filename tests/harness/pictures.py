"""The pieces' pictures as the game draws them, loaded from its BMP files, each with a few short
runs of pixels distinctive enough to find it by in a capture."""

from dataclasses import dataclass
from pathlib import Path

from harness.bmp import read_bmp
from harness.checks import check
from harness.field import KINDS
from harness.processes import required_env

KEY_COLOUR = (255, 0, 255)


@dataclass
class Picture:
    """A piece's image as the game draws it: the file's top-left part cut to the image size;
    key-coloured pixels, and pixels the file does not reach, are not drawn."""

    kind: str
    width: int
    height: int
    rows: list  # per row: bytes of 3-byte RGB
    opaque: list  # per row: list of bool
    anchors: list  # (row, column, bytes): short distinctive runs of opaque pixels

    @classmethod
    def load(cls, folder, kind):
        file, width, height = KINDS[kind]
        _fw, fh, file_rows = read_bmp(Path(folder) / file)
        rows, opaque = [], []
        for r in range(height):
            pixels = file_rows[r][:width] if r < fh else []
            pixels = pixels + [KEY_COLOUR] * (width - len(pixels))
            rows.append(b"".join(bytes(p) for p in pixels))
            opaque.append([p != KEY_COLOUR for p in pixels])
        picture = cls(kind, width, height, rows, opaque, [])
        picture.anchors = picture._choose_anchors()
        return picture

    def _choose_anchors(self, run=6):
        # Runs of several distinct colours that occur once in the picture pin down the piece's
        # position exactly; several of them spread over the picture survive partial cover.
        whole = b"\n".join(self.rows)
        anchors = []
        for fr in range(1, 16, 2):
            r = self.height * fr // 16
            for fc in range(4):
                lo, hi = self.width * fc // 4, self.width * (fc + 1) // 4 - run
                best = None
                for c in range(lo, max(lo, hi) + 1):
                    if not all(self.opaque[r][c:c + run]) or c + run > self.width:
                        continue
                    segment = self.rows[r][c * 3:(c + run) * 3]
                    colours = len({segment[i:i + 3] for i in range(0, len(segment), 3)})
                    if colours < 3:
                        continue
                    if best is None or colours > best[0]:
                        best = (colours, c, segment)
                if best and _count_aligned(whole, best[2], 3, self.width * 3 + 1) == 1:
                    anchors.append((r, best[1], best[2]))
        return anchors


def _count_aligned(haystack, needle, unit, line, limit=2):
    count, start = 0, 0
    while count < limit:
        i = haystack.find(needle, start)
        if i < 0:
            break
        if (i % line) % unit == 0:
            count += 1
        start = i + 1
    return count


def load_pictures(folder=None):
    """The four pictures by kind, from folder or else from PILEWORK_ASSETS."""
    folder = folder or required_env("PILEWORK_ASSETS")
    pictures = {kind: Picture.load(folder, kind) for kind in KINDS}
    for picture in pictures.values():
        check(len(picture.anchors) >= 4, f"{picture.kind}: the picture has too few distinctive "
              "spots to be found on screen")
    return pictures
