"""What the game shows: the size of its window, its floor and the four kinds of piece."""

import re
from pathlib import Path

SCREEN_W, SCREEN_H = 800, 600
FLOOR_Y = 600

# The game's own table of the pieces' pictures, one row per kind, in the game's load order.
_KINDS_HEADER = Path(__file__).resolve().parents[2] / "game" / "piece_kinds.h"
_ROW = re.compile(r'\{\s*(\w+),\s*"([^"]+)",\s*(\d+),\s*(\d+),\s*(\w+)\s*\}')


def _read_kinds(header):
    """The kinds of piece of the game's table: {kind: (file, width, height)}, in its order."""
    kinds = {kind: (file, int(width), int(height))
             for kind, file, width, height, _site in _ROW.findall(header.read_text())}
    if len(kinds) != 4:
        raise RuntimeError(f"{header}: {len(kinds)} rows of pictures read where 4 were expected")
    return kinds


# The four kinds of piece: picture file and the size of the image the game loads it into.
KINDS = _read_kinds(_KINDS_HEADER)
PICTURE_FILES = [kind[0] for kind in KINDS.values()]

# Where the first piece of every game comes to rest: the spawn sequence's first piece, a
# bottom-right quarter, on the floor.
FIRST_PIECE = ("BottomRight", 263, FLOOR_Y - KINDS["BottomRight"][2])
