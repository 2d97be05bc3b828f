"""The game on the Wayland desktops players run, each nested in the test's own X server: sway,
mutter and KWin; and on weston's headless backend, which announces no seat.

The game sees only the compositor's socket, never the X display, so it comes up on SDL's wayland
driver. On each desktop: the window is the field's 800 x 600, black until the first piece, with
the desktop's own background or frame all round it (a tiled or maximised window would be larger,
its picture scaled); sway floats it rather than tile it; the first piece is pixel-exact where it
lands; a piece carried by the pointer lands where it was let go; Esc ends the game with 0 and
nothing on standard error; and the compositor's end ends the game within 1 s with its report.
Without a seat the game still starts and shows its frames, and SIGTERM ends it with its report.
A desktop whose compositor cannot be started on this machine is skipped, with the reason.
"""

import contextlib
import functools
import signal
import tempfile
import time
import unittest

from harness.checks import Failure, check, wait_until
from harness.compositors import HeadlessWeston, KWin, Mutter, Sway, Unavailable
from harness.desktop import Desktop
from harness.field import FLOOR_Y, KINDS, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import POLL_SETTLE, Game
from harness.pictures import load_pictures
from harness.processes import base_env
from harness.reports import report
from harness.shots import first_difference, render

# The first piece: a BottomRight spawned at x 263.23 that lies on the floor at 600 - 113.
FIRST = ("BottomRight", 263, 487)
# Where the test carries it: grabbed near its middle, let go this far to the right, and up.
CARRY = (300, -200)
DISPLAY_LOST = report(1, place=None)
LOSS_END_SECONDS = 1.0


@functools.cache
def pictures():
    return load_pictures()


def seen(shot):
    return {(p.kind, p.x, p.y) for p in find_pieces(shot, pictures())}


def wait_for_pieces(compositor, wanted, what, timeout=20):
    """Waits until the field shows `wanted` (a set of pieces, or one piece among others);
    returns that shot. A failure names what was seen last."""
    last = set()

    def there():
        shot = compositor.capture()
        last.clear()
        last.update(seen(shot))
        return shot if (last == wanted if isinstance(wanted, set) else wanted in last) else None
    try:
        return wait_until(there, timeout, f"{what}: {wanted}", interval=0.1)
    except Failure as failure:
        raise Failure(f"{failure}; last seen: {sorted(last) or 'nothing'}") from None


def check_first_piece(compositor):
    shot = wait_for_pieces(compositor, {FIRST}, "the first piece on the floor")
    difference = first_difference(shot, render(pictures(), [FIRST]))
    check(difference is None, f"frame with the first piece on the floor: {difference}")


def carry_first_piece(compositor):
    """Carries the first piece by the pointer and lets it go: it falls back to the floor where it
    was let go. The desktop may give the window its focus on the first press and the game then
    forgets that press (buttons held through a switch of windows are dropped), so a few presses
    are tried while the piece still lies where it landed."""
    kind, x, y = FIRST
    width = KINDS[kind][1]
    height = KINDS[kind][2]
    grab = (x + width // 2, y + height // 2)
    landed = (kind, x + CARRY[0], FLOOR_Y - height)
    desktop = compositor.desktop
    for attempt in range(4):
        if attempt:
            compositor.park_pointer()
            time.sleep(POLL_SETTLE)
        # The first motion over the window gives it the pointer, and some desktops (weston)
        # pass on only later ones, others (mutter) only that one until a button is held: every
        # motion before the press ends where the press is.
        for step in (0, 1, 0):
            compositor.point(grab[0] + step, grab[1])
            time.sleep(POLL_SETTLE)
        desktop.xdotool("mousedown", 1)
        time.sleep(POLL_SETTLE)
        compositor.point(grab[0] + CARRY[0], grab[1] + CARRY[1])
        time.sleep(POLL_SETTLE)
        desktop.xdotool("mouseup", 1)
        try:
            wait_for_pieces(compositor, landed, "the carried piece on the floor", timeout=5)
            return
        except Failure:
            if FIRST not in seen(compositor.capture()):
                raise
    raise Failure(f"four presses over the first piece carried nothing; last seen: "
                  f"{sorted(seen(compositor.capture()))}")


class DesktopCase:
    """One desktop's tests, mixed into a TestCase per desktop; `desktop_class` builds its
    compositor on a Desktop."""

    desktop_class = None

    def start(self, stack):
        desktop = stack.enter_context(Desktop())
        try:
            compositor = stack.enter_context(self.desktop_class.started(desktop))
        except Unavailable as reason:
            print(f"\nskipped: {reason}", flush=True)
            self.skipTest(str(reason))
        game = stack.enter_context(Game(compositor))
        compositor.find_field(game)
        return compositor, game

    def check_window(self, compositor):
        """What the desktop itself says of the window, beyond its size in the output."""

    def test_the_window_floats_shows_exact_frames_carries_and_ends_on_esc(self):
        with contextlib.ExitStack() as stack:
            compositor, game = self.start(stack)
            self.check_window(compositor)
            check_first_piece(compositor)
            carry_first_piece(compositor)
            compositor.keys("Escape")
            self.assertEqual(game.wait_end(10), (0, b""))

    def test_the_compositors_end_ends_the_game_with_its_report(self):
        with contextlib.ExitStack() as stack:
            compositor, game = self.start(stack)
            compositor.kill()
            lost_at = time.monotonic()
            self.assertEqual(game.wait_end(10), (1, DISPLAY_LOST))
            self.assertLess(time.monotonic() - lost_at, LOSS_END_SECONDS,
                            "the game took too long to end")


class SwayTest(DesktopCase, unittest.TestCase):
    desktop_class = Sway

    def check_window(self, compositor):
        node = wait_until(compositor.game_node, 10, "the game's window in sway's tree")
        size = (node["window_rect"]["width"], node["window_rect"]["height"])
        check(node["type"] == "floating_con" and size == (SCREEN_W, SCREEN_H),
              f"sway holds the window as a {node['type']} of {size[0]} x {size[1]}, expected a "
              f"floating_con of {SCREEN_W} x {SCREEN_H}")


class MutterTest(DesktopCase, unittest.TestCase):
    desktop_class = Mutter


class KWinTest(DesktopCase, unittest.TestCase):
    desktop_class = KWin

    def check_window(self, compositor):
        _x, _y, width, height, maximisable = wait_until(compositor.game_window, 10,
                                                        "the game's window in KWin")
        check((width, height, maximisable) == (SCREEN_W, SCREEN_H, False),
              f"KWin holds the window at {width} x {height}, maximisable {maximisable}; "
              f"expected {SCREEN_W} x {SCREEN_H}, not maximisable")


class HeadlessTest(unittest.TestCase):
    def test_without_a_seat_the_game_shows_its_frames_and_ends_on_sigterm(self):
        with contextlib.ExitStack() as stack:
            home = stack.enter_context(tempfile.TemporaryDirectory(prefix="pw-hl-"))
            try:
                compositor = stack.enter_context(HeadlessWeston.started(base_env(home), home))
            except Unavailable as reason:
                print(f"\nskipped: {reason}", flush=True)
                self.skipTest(str(reason))
            game = stack.enter_context(Game(compositor))
            compositor.find_field(game)
            check_first_piece(compositor)
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.wait_end(5), (13, report(13)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
