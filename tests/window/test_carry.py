"""Carrying a piece with the mouse, and switching to full screen and back, in the real window."""

import time
import unittest

from harness.checks import check, wait_until
from harness.field import SCREEN_H, SCREEN_W
from harness.game import Game
from harness.window_case import WindowTestCase

# The first piece, a BottomRight of 104 x 113, lies on the floor here once it has fallen.
FIRST = ("BottomRight", 263, 487)


class CarryTest(WindowTestCase):
    def test_carry_with_the_right_button(self):
        with Game(self.desktop) as game:
            game.find_window()
            game.focus()
            self.wait_for_piece(game, FIRST, 20, "the first piece on the floor")
            kind, x, y = FIRST
            grab_x, grab_y = x + 52, y + 56
            dx, dy = 200, -150
            game.press_at(grab_x, grab_y, 3)
            game.move_to(grab_x + dx, grab_y + dy)
            carried = (kind, x + dx, y + dy)
            self.wait_for_piece(game, carried, 5, "the carried piece following the pointer")
            # While it is held it neither falls nor gains anything: it stays where it was carried.
            time.sleep(0.3)
            check(carried in self.seen(game), f"the held piece left {carried[1:]}")
            game.release(3)
            self.wait_for_piece(game, (kind, x + dx, FIRST[2]), 5, "the piece let go, on the floor")
            game.keys("Escape")
            game.expect_clean_end()

    def test_full_screen_and_back_keeps_the_game(self):
        with Game(self.desktop) as game:
            window = game.find_window()
            game.focus()
            windowed = self.desktop.geometry(window)
            self.wait_for_piece(game, FIRST, 20, "the first piece on the floor")
            game.keys("alt+Return")

            def full_screen():
                now = self.desktop.geometry(window)
                return now if now != windowed else None
            full = wait_until(full_screen, 10, "the window to go full screen")
            check(full[:2] == (0, 0), f"full screen window at {full}")
            game.focus()
            game.keys("alt+Return")

            def windowed_again():
                now = self.desktop.geometry(window)
                return now if now != full and now[2:] == (SCREEN_W, SCREEN_H) else None
            back = wait_until(windowed_again, 10, "the window to come back from full screen")
            check(game.running(), f"the game ended: {game.describe_end()}")
            # Same game: the first piece still lies where it fell, rather than falling anew.
            found = self.seen(game)
            check(FIRST in found, f"after full screen {back}: pieces {sorted(found)}")
            game.keys("Escape")
            game.expect_clean_end()


if __name__ == "__main__":
    unittest.main(verbosity=2)
