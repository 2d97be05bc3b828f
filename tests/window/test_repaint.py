"""The window shown again from the frame buffer when part of it was covered, with nothing changed
in the game: the frame buffer's rows are not marked then, so only the window's own repaint can
bring the picture back."""

import subprocess
import time
import unittest

from harness.checks import check, wait_until
from harness.field import FIRST_PIECE as FIRST
from harness.finder import find_pieces
from harness.game import Game
from harness.processes import spawn, stop
from harness.shots import Shot, render
from harness.window_case import WindowTestCase

# The first piece, a BottomRight of 104 x 113, lies on the floor here once it has fallen.
# The part of the game window covered, over the first piece: x, y, width, height.
COVER = (200, 380, 240, 220)


def part(shot, area):
    """The pixels of `area` of a shot, as a Shot of their own."""
    x, y, width, height = area
    return Shot(width, height, b"".join(shot.row(row, x, x + width)
                                        for row in range(y, y + height)))


class RepaintTest(WindowTestCase):
    def differs(self, shot):
        """The number of pixels of the covered part that are not the game's picture of the
        pieces found in the shot."""
        found = find_pieces(shot, self.pictures)
        expected = part(render(self.pictures, [(p.kind, p.x, p.y) for p in found]), COVER).rgb
        shown = part(shot, COVER).rgb
        return sum(shown[i:i + 3] != expected[i:i + 3] for i in range(0, len(shown), 3))

    def test_a_covered_part_is_shown_again_once_uncovered(self):
        with Game(self.desktop) as game:
            window = game.find_window()
            wait_until(lambda: FIRST in {(p.kind, p.x, p.y)
                                         for p in find_pieces(game.capture(), self.pictures)},
                       20, "the first piece on the floor")
            left, top, _width, _height = self.desktop.geometry(window)
            x, y, width, height = COVER
            # A window that the window manager leaves alone takes no focus: the game is neither
            # deactivated nor activated, it is only covered and uncovered.
            cover = spawn(["xlogo", "-xrm", "*overrideRedirect: true", "-geometry",
                           f"{width}x{height}+{left + x}+{top + y}"],
                          env=self.desktop.env, stderr=subprocess.DEVNULL)
            try:
                # The cover shows when reading the game window back no longer gives the
                # game's picture there: also the proof that the test can see a missed repaint.
                wait_until(lambda: self.differs(game.capture()), 10,
                           "the cover to show over the game")
            finally:
                stop(cover)
            time.sleep(0.3)
            shot = game.capture()
            found = find_pieces(shot, self.pictures)
            check(FIRST in {(p.kind, p.x, p.y) for p in found},
                  f"the first piece is not shown again: {', '.join(map(str, found)) or 'nothing'}")
            wrong = self.differs(shot)
            check(wrong == 0, f"{wrong} pixels of the uncovered part are not the game's picture")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()


if __name__ == "__main__":
    unittest.main(verbosity=2)
