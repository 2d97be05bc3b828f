"""One short game that crosses every path between the game thread and the window thread: a piece
carried with the mouse, full screen and back, the close button and Esc.

It is run in the ThreadSanitizer build, where any report ends the game at once with an exit code
of its own and the report on standard error, so a clean end with no text means no race was seen.
"""

import time
import unittest

from harness.checks import check
from harness.field import FIRST_PIECE as FIRST
from harness.game import Game
from harness.window_case import WindowTestCase

# The first piece, a BottomRight of 104 x 113, lies on the floor here once it has fallen.


class ThreadCrossingsTest(WindowTestCase):
    def test_drag_full_screen_close_button_and_escape(self):
        with Game(self.desktop) as game:
            window = game.find_window()
            game.focus()
            # Frames are slower under the sanitizer; the first piece comes in frame 200.
            self.wait_for_piece(game, FIRST, 60, "the first piece on the floor")

            kind, x, y = FIRST
            dx, dy = 150, -100
            game.press_at(x + 52, y + 56)
            game.move_to(x + 52 + dx, y + 56 + dy)
            self.wait_for_piece(game, (kind, x + dx, y + dy), 20, "the carried piece")
            game.release(1)

            self.full_screen_and_back(game, window, timeout=20)

            # The close request reaches the game as a key and leaves it running.
            game.focus()
            game.keys("alt+F4")
            time.sleep(1.0)  # the request would end the game within a few frames
            check(game.running(), f"the close request ended the game: {game.describe_end()}")
            game.keys("Escape")
            game.expect_clean_end(timeout=30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
