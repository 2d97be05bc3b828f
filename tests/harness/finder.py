"""Finding the pieces in a capture by their pictures, also where they are partly covered or
partly outside the window."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Found:
    """A piece seen in a Shot: its kind, its drawn top-left corner and how much of it shows."""

    kind: str
    x: int
    y: int
    width: int
    height: int
    shown: float  # share of its sampled opaque pixels that match, 0 to 1

    def contains(self, px, py, margin=0):
        # The game's hit test counts all four edges as inside.
        return (self.x - margin <= px <= self.x + self.width + margin
                and self.y - margin <= py <= self.y + self.height + margin)

    def __str__(self):
        return f"{self.kind}@({self.x},{self.y})"


def find_pieces(shot, pictures, min_shown=0.2):
    """Every piece drawn in the shot, found by its picture (harness.pictures); a piece partly
    covered by another, or partly off the window, is found while enough of it shows."""
    line = shot.width * 3
    found = []
    for picture in pictures.values():
        candidates = set()
        for r, c, segment in picture.anchors:
            start = 0
            hits = 0
            while hits < 400:
                i = shot.rgb.find(segment, start)
                if i < 0:
                    break
                start = i + 1
                y, x3 = divmod(i, line)
                if x3 % 3 or x3 + len(segment) > line:
                    continue
                hits += 1
                candidates.add((x3 // 3 - c, y - r))
        for x, y in candidates:
            shown = _match_share(shot, picture, x, y)
            if shown >= min_shown:
                found.append(Found(picture.kind, x, y, picture.width, picture.height, shown))
    return found


def _match_share(shot, picture, x, y, step=2):
    tried = matched = 0
    for r in range(0, picture.height, step):
        sy = y + r
        if not 0 <= sy < shot.height:
            continue
        row, mask = picture.rows[r], picture.opaque[r]
        screen_row = shot.row(sy)
        for c in range(r % (2 * step) // step, picture.width, step):
            sx = x + c
            if not mask[c] or not 0 <= sx < shot.width:
                continue
            tried += 1
            if screen_row[sx * 3:sx * 3 + 3] == row[c * 3:c * 3 + 3]:
                matched += 1
    return matched / tried if tried >= 20 else 0.0
