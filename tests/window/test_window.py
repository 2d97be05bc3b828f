"""The game's window on a desktop: its title and size, the first frames, the first piece, and
the ways the keyboard and the close button end the game or do not; on servers without shared
memory or without a window manager."""

import contextlib
import subprocess
import time
import unittest

from harness.checks import Failure, check, wait_until
from harness.desktop import Desktop
from harness.field import FIRST_PIECE as FIRST, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import Game
from harness.pictures import load_pictures
from harness.processes import spawn, stop
from harness.shots import first_difference, render
from harness.window_case import WindowTestCase

# The first piece: a BottomRight spawned in frame 200 at x 263.23, which lies on the floor at
# 600 - 113 once it has fallen.
_KIND, FIRST_X, FIRST_FLOOR_Y = FIRST


class WindowTest(WindowTestCase):
    def seen(self, game):
        return [(p.kind, p.x, p.y) for p in find_pieces(game.capture(), self.pictures)]

    def test_title_and_client_size(self):
        # The title is the executable's file name without its last extension.
        with Game(self.desktop, name="Jigsaw.run") as game:
            window = game.find_window("Jigsaw")
            _x, _y, width, height = self.desktop.geometry(window)
            check((width, height) == (SCREEN_W, SCREEN_H),
                  f"client area {width} x {height}, expected {SCREEN_W} x {SCREEN_H}")
            shot = game.capture()
            check((shot.width, shot.height) == (SCREEN_W, SCREEN_H),
                  f"window reads back as {shot.width} x {shot.height}")
            # The size is fixed: the window manager offers no other.
            fixed = ((SCREEN_W, SCREEN_H), (SCREEN_W, SCREEN_H))
            limits = self.desktop.size_limits(window)
            check(limits == fixed, f"size hints (minimum, maximum) {limits}, expected {fixed}")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()

    def test_empty_field_then_the_first_piece_on_the_floor(self):
        with Game(self.desktop) as game:
            game.find_window()
            # Frames last at least 10 ms, so whatever shows within 2 s of the start is a frame
            # before 200: the field is empty.
            shot = game.capture()
            taken = time.monotonic() - game.started
            # On a slow machine the window may come too late for that; the first piece below is
            # still checked.
            if taken < 1.9:
                empty = render(self.pictures, [])
                check(shot.is_black(),
                      f"an early frame is not empty: {first_difference(shot, empty)}")
            else:
                print(f"note: the window came {taken:.1f} s after the start, too late to see "
                      "the early frames")

            def first_piece():
                found = find_pieces(game.capture(), self.pictures)
                return found or None
            seen = wait_until(first_piece, 20, "the first piece")
            check([p.kind for p in seen] == ["BottomRight"] and seen[0].x == FIRST_X,
                  f"first piece seen: {', '.join(map(str, seen))}; expected BottomRight at x "
                  f"{FIRST_X}")

            # Nothing but that piece is drawn, pixel for pixel, its key colour left out.
            self.wait_for_only(game, [FIRST], 10,
                               f"the piece to lie on the floor at y {FIRST_FLOOR_Y}")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()

    def test_close_button_leaves_the_game_running(self):
        # A control first: the window manager's Alt+F4 closes a client that honours the
        # request, so the game below really gets one.
        control = spawn(["xlogo"], env=self.desktop.env, stderr=subprocess.DEVNULL)
        try:
            window = wait_until(lambda: self.desktop.visible_windows("^xlogo$"), 10,
                                "xlogo")[0]
            # A loaded machine's window manager can take the key before it has the focus
            # itself: a few tries.
            for _ in range(4):
                if control.poll() is not None:
                    break
                self.desktop.activate(window)
                self.desktop.xdotool("key", "alt+F4")
                with contextlib.suppress(subprocess.TimeoutExpired):
                    control.wait(3)
            if control.poll() is None:
                raise Failure("Alt+F4 did not close xlogo: the window manager sends no close "
                              "request")
        finally:
            stop(control)
        with Game(self.desktop) as game:
            window = game.find_window()
            game.focus()
            game.keys("alt+F4")
            time.sleep(1.0)  # the request would end the game within a frame or two
            check(game.running(), f"the close request ended the game: {game.describe_end()}")
            check(window in self.desktop.visible_windows("^pilework$"), "the window went away")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()

    def test_keys_before_escape_only_delay_the_end(self):
        # One key is taken per frame and every key but Esc is dropped: plain characters,
        # extended keys and a shifted key neither end the game nor change it, and an Esc typed
        # after them still ends it, only that many frames later.
        others = ("a", "b", "space", "Return", "Up", "Left", "F1", "Home", "shift+x", "1", "2")
        with Game(self.desktop) as game:
            game.find_window()
            game.focus()
            game.keys(*others)
            time.sleep(0.5)  # a few dozen frames: every key has been taken
            check(game.running(), f"keys other than Esc ended the game: {game.describe_end()}")
            # The game went on as if no key had come: the first piece falls where it always
            # does and comes to rest on the floor.
            wait_until(lambda: self.seen(game) == [FIRST], 20,
                       f"the first piece to lie on the floor at {FIRST[1:]} after the keys")
            game.keys(*others, "Escape")
            game.expect_clean_end()


class WithoutSharedMemoryTest(unittest.TestCase):
    """On an X server that shares no memory with its clients, the window's surface is SDL's own,
    pushed the plain way: the picture is still exact."""

    def test_first_piece_on_the_floor_exactly(self):
        pictures = load_pictures()
        with Desktop(server_args=("-extension", "MIT-SHM")) as desktop, \
                Game(desktop) as game:
            game.find_window()

            def lying():
                shot = game.capture()
                found = find_pieces(shot, pictures)
                return shot if [(p.kind, p.x, p.y) for p in found] == [FIRST] else None
            shot = wait_until(lying, 20, f"the first piece on the floor at {FIRST[1:]}")
            difference = first_difference(shot, render(pictures, [FIRST]))
            check(difference is None, f"frame with the first piece on the floor: {difference}")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()


# How long Esc may take to end the game after a burst of Alt+Enter with no window manager: far
# more than it takes (a switch or two), far less than a wait for every press (75 ms each).
BURST_END_SECONDS = 3.0


class WithoutWindowManagerTest(unittest.TestCase):
    """On an X server with no window manager no one answers a request for full screen, and SDL
    waits for the answer at each switch. A burst of Alt+Enter must keep neither the frames nor
    Esc waiting: an even burst asks for no change, an odd one for one switch."""

    def test_escape_ends_the_game_soon_after_a_burst_of_alt_enter(self):
        pictures = load_pictures()
        with Desktop(window_manager=False) as desktop:
            for presses in (200, 201):
                with self.subTest(presses=presses), Game(desktop) as game:
                    window = game.find_window()

                    def seen():
                        return {(p.kind, p.x, p.y) for p in find_pieces(game.capture(), pictures)}
                    wait_until(lambda: FIRST in seen(), 20, f"the first piece at {FIRST[1:]}")
                    desktop.xdotool("key", "--delay", 10, *["alt+Return"] * presses, timeout=60)
                    if presses % 2 == 0:
                        # No change in the end: the window shows the same game as before.
                        check(desktop.geometry(window)[2:] == (SCREEN_W, SCREEN_H),
                              f"the window is {desktop.geometry(window)} after {presses} presses")
                        check(FIRST in seen(), f"after {presses} presses the first piece left "
                              f"{FIRST[1:]}: {sorted(seen())}")
                    desktop.xdotool("key", "Escape")
                    sent = time.monotonic()
                    game.expect_clean_end(BURST_END_SECONDS)
                    print(f"note: {presses} presses, the game ended "
                          f"{time.monotonic() - sent:.3f} s after Esc")


if __name__ == "__main__":
    unittest.main(verbosity=2)

