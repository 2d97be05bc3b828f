"""Carrying a piece with the mouse, and switching to full screen and back, in the real window;
full screen on a 1920 x 1080 desktop: sharp pixels, and a carry that lands as in the window."""

import math
import time
import unittest

from harness.checks import Failure, check, wait_until
from harness.field import FIRST_PIECE as FIRST, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import POLL_SETTLE, Game
from harness.shots import Shot, render
from harness.window_case import WindowTestCase

# The first piece, a BottomRight of 104 x 113, lies on the floor here once it has fallen.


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
            self.wait_for_piece(game, FIRST, 20, "the first piece on the floor")
            full, back = self.full_screen_and_back(game, window)
            check(full[:2] == (0, 0), f"full screen window at {full}")
            check(game.running(), f"the game ended: {game.describe_end()}")
            # Same game: the first piece still lies where it fell, rather than falling anew. The
            # window may take a pass or two to show the picture again at its old size, more on a
            # busy machine; a new game's first piece would take over 2 s (200 frames) to spawn.
            self.wait_for_piece(game, FIRST, 1.5,
                                f"after full screen {back}, the piece where it fell")
            game.keys("Escape")
            game.expect_clean_end()

    def test_quick_presses_of_alt_enter_each_count(self):
        # Presses that come while a switch is under way are taken together, each turning the
        # wish over: two are no change in the end, three are one switch.
        full_screen = (0, 0, *self.desktop_size)
        with Game(self.desktop) as game:
            window = game.find_window()
            game.focus()
            self.wait_for_piece(game, FIRST, 20, "the first piece on the floor")
            for presses, wanted in ((2, (SCREEN_W, SCREEN_H)), (3, self.desktop_size)):
                # 40 ms apart: a press in the same millisecond as the last release is taken
                # for the key's own repeat, which switches nothing, and a loaded X server that
                # takes two events in one go gives them one time.
                self.desktop.xdotool("key", "--delay", 40, *["alt+Return"] * presses)
                wait_until(lambda: self.desktop.geometry(window)[2:] == wanted, 10,
                           f"the window at {wanted} after {presses} quick presses")
                time.sleep(1.0)  # any switch still to come has long been made
                now = self.desktop.geometry(window)
                check(now[2:] == wanted, f"after {presses} quick presses the window is {now}")
            check(self.desktop.geometry(window) == full_screen,
                  f"full screen window at {self.desktop.geometry(window)}")
            game.keys("alt+Return")
            wait_until(lambda: self.desktop.geometry(window)[2:] == (SCREEN_W, SCREEN_H), 10,
                       "the window to come back from full screen")
            self.wait_for_piece(game, FIRST, 5, "the first piece where it fell, in the window")
            game.keys("Escape")
            game.expect_clean_end()


# Full screen on 1920 x 1080: the picture 1440 x 1080, 1.8 times the field, between bars 240 wide.
DESKTOP = (1920, 1080)
PLACE_X, SCALE = 240, 1.8


def at_centres(shot):
    """The full-screen picture read back at each field pixel's centre: an 800 x 600 Shot."""
    columns = [(PLACE_X + math.floor((x + 0.5) * SCALE)) * 3 for x in range(SCREEN_W)]
    rgb = bytearray()
    for y in range(SCREEN_H):
        row = shot.row(math.floor((y + 0.5) * SCALE))
        for c in columns:
            rgb += row[c:c + 3]
    return Shot(SCREEN_W, SCREEN_H, rgb)


def largest_difference(shot, expected):
    return max(abs(a - b) for a, b in zip(shot.rgb, expected.rgb))


class FullScreenTest(WindowTestCase):
    desktop_size = DESKTOP

    def window_point(self, game, x, y):
        """Moves the pointer to the full-screen window's pixel that shows field position (x, y):
        the first one whose place maps back to it."""
        self.desktop.xdotool("mousemove", "--window", game.window,
                             PLACE_X + math.ceil(x * SCALE), math.ceil(y * SCALE))

    def test_full_screen_shows_the_pieces_sharp_and_a_carry_lands_as_in_a_window(self):
        with Game(self.desktop) as game:
            window = game.find_window()
            game.focus()
            self.wait_for_piece(game, FIRST, 20, "the first piece on the floor")
            game.keys("alt+Return")
            try:
                wait_until(lambda: self.desktop.geometry(window) == (0, 0, *DESKTOP), 10,
                           "the window to cover the desktop")
            except Failure as failure:
                raise Failure(f"{failure}: at {self.desktop.geometry(window)}")
            # The pieces seen at the pixel centres, the first among them, drawn exactly: a
            # loaded machine's switch can take long enough for the next piece to come in.
            last = []

            def difference(shot):
                centres = at_centres(shot)
                found = [(p.kind, p.x, p.y) for p in find_pieces(centres, self.pictures)]
                if FIRST not in found:
                    return f"the first piece is not seen; seen {found or 'nothing'}"
                levels = largest_difference(centres, render(self.pictures, found))
                return f"by {levels} levels beside {found}" if levels > 2 else None

            def sharp():
                shot = game.capture()
                last[:] = [shot]
                return (shot.width, shot.height) == DESKTOP and difference(shot) is None
            try:
                wait_until(sharp, 10, "the first piece shown within 2 levels at pixel centres")
            except Failure as failure:
                shot = last[0]
                detail = (f"{shot.width} x {shot.height}" if (shot.width, shot.height) != DESKTOP
                          else difference(shot))
                raise Failure(f"{failure}: off {detail}")
            shot = last[0]
            bars = [shot.row(y, 0, PLACE_X) + shot.row(y, DESKTOP[0] - PLACE_X)
                    for y in range(0, DESKTOP[1], 7)]
            check(all(bar.count(0) == len(bar) for bar in bars), "the bars are not black")

            # The carry of the windowed test, the pointer on the full-screen picture.
            kind, x, y = FIRST
            grab_x, grab_y = x + 52, y + 56
            dx, dy = 200, -150
            self.window_point(game, grab_x, grab_y)
            time.sleep(POLL_SETTLE)
            game.press(3)
            time.sleep(POLL_SETTLE)
            self.window_point(game, grab_x + dx, grab_y + dy)

            def shown(piece):
                found = find_pieces(at_centres(game.capture()), self.pictures)
                return piece in {(p.kind, p.x, p.y) for p in found}
            carried = (kind, x + dx, y + dy)
            wait_until(lambda: shown(carried), 5, f"the carried piece at {carried[1:]}")
            game.release(3)
            landed = (kind, x + dx, FIRST[2])
            wait_until(lambda: shown(landed), 5, f"the piece let go, on the floor at {landed[1:]}")
            game.keys("alt+Return")
            wait_until(lambda: self.desktop.geometry(window)[2:] == (SCREEN_W, SCREEN_H), 10,
                       "the window to come back from full screen")
            self.wait_for_piece(game, landed, 5, "the piece where it landed, in the window")
            game.keys("Escape")
            game.expect_clean_end()


if __name__ == "__main__":
    unittest.main(verbosity=2)
