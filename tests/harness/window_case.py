"""The test case of the window tests: the tests of one class share one virtual desktop and the
pictures, set up once before the first test and torn down after the last."""

import unittest

from harness.checks import Failure, wait_until
from harness.desktop import Desktop
from harness.field import SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.pictures import load_pictures
from harness.shots import first_difference, render


def wait_for_frame(capture, pictures, placements, timeout, what, geometry=None):
    """Waits until `capture()` shows exactly `placements`, a list of (kind, x, y) in slot order
    found with `pictures`, drawn on black pixel for pixel, their key colour left out, and
    returns that capture. A capture can fall between two of the display's updates, so a frame
    that shows the pieces in place but differs elsewhere is taken again; only a difference that
    stays until the timeout fails, named with the window's place (`geometry()`, if given)."""
    expected = render(pictures, placements)
    last = {"seen": "nothing"}

    def exact():
        shot = capture()
        found = [(p.kind, p.x, p.y) for p in find_pieces(shot, pictures)]
        if found != placements:
            last["seen"] = f"pieces {found or 'none'}"
            return None
        difference = first_difference(shot, expected)
        if difference is not None:
            last["seen"] = f"the pieces in place, but {difference}"
            return None
        return shot
    try:
        return wait_until(exact, timeout, what)
    except Failure as failure:
        place = f"; window at {geometry()}" if geometry else ""
        raise Failure(f"{failure}; last seen: {last['seen']}{place}") from None


class WindowTestCase(unittest.TestCase):
    """Gives each test self.desktop, a running Desktop, and self.pictures, the four pictures by
    kind. When the desktop cannot start, none of the class's tests runs and unittest reports
    the reason as an error of the class. A class may set desktop_size, its X screen's."""

    desktop_size = (1280, 1024)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pictures = load_pictures()
        cls.desktop = cls.enterClassContext(Desktop(*cls.desktop_size))

    def seen(self, game):
        """The pieces the game's window shows now, as a set of (kind, x, y)."""
        return {(p.kind, p.x, p.y) for p in find_pieces(game.capture(), self.pictures)}

    def wait_for_piece(self, game, piece, timeout, what):
        """Waits until the window shows `piece`, (kind, x, y); a failure names what it saw last."""
        last = set()

        def there():
            last.clear()
            last.update(self.seen(game))
            return piece in last
        kind, x, y = piece
        try:
            wait_until(there, timeout, f"{what}: {kind} at ({x}, {y})")
        except Failure as failure:
            raise Failure(f"{failure}; last seen: {sorted(last) or 'nothing'}")

    def wait_for_only(self, game, placements, timeout, what, pictures=None):
        """Waits until the window shows exactly `placements`, a list of (kind, x, y) in slot
        order, found with `pictures` (the class's own by default), drawn on black pixel for
        pixel, their key colour left out. Returns that capture."""
        return wait_for_frame(game.capture, pictures or self.pictures, placements, timeout, what,
                              lambda: self.desktop.geometry(game.window))

    def full_screen_and_back(self, game, window, timeout=10):
        """Alt+Enter twice with the game's window focused: waits for the window to leave its
        windowed geometry, then to come back at the field's size. Returns both geometries seen,
        full screen's and the window's again."""
        windowed = self.desktop.geometry(window)
        game.focus()
        game.keys("alt+Return")

        def full_screen():
            now = self.desktop.geometry(window)
            return now if now != windowed else None
        full = wait_until(full_screen, timeout, "the window to go full screen")
        game.focus()
        game.keys("alt+Return")

        def windowed_again():
            now = self.desktop.geometry(window)
            return now if now != full and now[2:] == (SCREEN_W, SCREEN_H) else None
        back = wait_until(windowed_again, timeout, "the window to come back from full screen")
        return full, back
