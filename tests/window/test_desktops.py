"""The game on the Wayland desktops players run, each nested in the test's own X server: sway,
mutter and KWin; and on weston's headless backend, which announces no seat.

The game sees only the compositor's socket, never the X display, so it comes up on SDL's wayland
driver. On each desktop: the window is the field's 800 x 600 (in sway and mutter a black field
with the desktop's own background or frame all round it, where a tiled or maximised window would
be larger; KWin, whose background is black too, says where it holds the window); sway says it
floats the window rather than tile it and KWin that it cannot be maximised, and on both Alt+Enter
covers the output and comes back to 800 x 600 (mutter says nothing of its windows without its
shell); the first piece is pixel-exact where it lands; a piece carried by the pointer lands where
it was let go; Esc ends the game with 0 and nothing on standard error; a game on a connection
handed over in WAYLAND_SOCKET shows its first piece with its two threads alone (the seat's relay,
which such a connection starts through, has stepped aside) and ends on Esc as well; and the
compositor's end ends the game within 1 s with its report. Without a seat the game still starts
and shows its frames, also on a connection handed over in WAYLAND_SOCKET, SIGTERM ends it with its
report, and the compositor's end ends it as on any desktop.
A desktop whose compositor cannot be started on this machine is skipped, with the reason.
"""

import contextlib
import functools
import signal
import socket
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.compositors import (OUTPUT_H, OUTPUT_W, HeadlessWeston, KWin, Mutter, Sway,
                                 Unavailable)
from harness.desktop import Desktop
from harness.field import FIRST_PIECE as FIRST, FLOOR_Y, KINDS, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import POLL_SETTLE, Game
from harness.pictures import load_pictures
from harness.processes import base_env
from harness.reports import report
from harness.shots import Shot, first_difference, render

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


def piece_area(shot, placement):
    """The rectangle of `shot` that the piece at `placement` covers, as a shot of its own."""
    _kind, x, y = placement
    width, height = KINDS[placement[0]][1:3]
    rows = b"".join(shot.row(row, x, x + width) for row in range(y, y + height))
    return Shot(width, height, rows)


def check_first_piece(compositor):
    """Waits for a frame that shows the first piece on the floor exactly, every pixel of its
    rectangle; the next pieces may be falling elsewhere meanwhile, which leaves time for a slow
    compositor's captures on a loaded machine. A failure names the first pixel that differed in
    the last frame that showed the first piece there."""
    expected = piece_area(render(pictures(), [FIRST]), FIRST)
    last = [None]

    def exact():
        shot = compositor.capture()
        difference = first_difference(piece_area(shot, FIRST), expected)
        if difference is not None and FIRST in seen(shot):
            last[0] = difference
        return difference is None
    try:
        wait_until(exact, 20, f"the first piece on the floor at {FIRST[1:]}", interval=0.1)
    except Failure as failure:
        raise Failure(f"{failure}; {last[0] or 'the piece was never seen there'}") from None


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


def sway_window(compositor):
    """(kind of node, full screen, width, height) of the game's window as sway holds it."""
    node = wait_until(compositor.game_node, 10, "the game's window in sway's tree")
    return (node["type"], node["fullscreen_mode"], node["window_rect"]["width"],
            node["window_rect"]["height"])


def sway_holds_it_floating(compositor):
    kind, full_screen, width, height = sway_window(compositor)
    check((kind, full_screen, width, height) == ("floating_con", 0, SCREEN_W, SCREEN_H),
          f"sway holds the window as a {kind} of {width} x {height} (full screen {full_screen}), "
          f"expected a floating_con of {SCREEN_W} x {SCREEN_H}")


def kwin_window(compositor):
    return wait_until(compositor.game_window, 10, "the game's window in KWin")


def kwin_holds_it_unmaximisable(compositor):
    _x, _y, width, height, maximisable = kwin_window(compositor)
    check((width, height, maximisable) == (SCREEN_W, SCREEN_H, False),
          f"KWin holds the window at {width} x {height}, maximisable {maximisable}; expected "
          f"{SCREEN_W} x {SCREEN_H}, not maximisable")


# Each desktop: what it says itself of the game's window in a frame, beyond its size in the
# output; and the window's size as it holds it (for full screen and back), where it says.
DESKTOPS = {
    "sway": (Sway, sway_holds_it_floating, lambda compositor: sway_window(compositor)[2:]),
    "mutter": (Mutter, lambda _compositor: None, None),
    "KWin": (KWin, kwin_holds_it_unmaximisable, lambda compositor: kwin_window(compositor)[2:4]),
}


def full_screen_and_back(compositor, window_size):
    """Alt+Enter twice: the window covers the output, then comes back to the field's size."""
    for wanted, what in (((OUTPUT_W, OUTPUT_H), "cover the output in full screen"),
                         ((SCREEN_W, SCREEN_H), "come back from full screen")):
        compositor.keys("alt+Return")
        last = []

        def there():
            last[:] = [window_size(compositor)]
            return last[0] == wanted
        try:
            wait_until(there, 10, f"the window to {what} at {wanted[0]} x {wanted[1]}",
                       interval=0.2)
        except Failure as failure:
            raise Failure(f"{failure}; it was {last}") from None


def lose_the_compositor(compositor):
    """A game on `compositor`, which is killed under it: the game must end with its report
    within LOSS_END_SECONDS of the compositor's last thread. The kill waits for the first piece:
    a desktop can show the window's black field while the game's start-up still waits for it
    (on a loaded machine for a while), and a compositor lost then is a screen that could not be
    opened."""
    with Game(compositor) as game:
        compositor.find_field(game)
        wait_until(lambda: seen(compositor.capture()), 20, "a piece in the game's field",
                   interval=0.1)
        compositor.kill()
        lost_at = time.monotonic()
        end = game.wait_end(10)
        seconds = time.monotonic() - lost_at
        check(end == (1, DISPLAY_LOST), f"the compositor's end ended the game with {end}, "
              f"expected {(1, DISPLAY_LOST)}")
        check(seconds < LOSS_END_SECONDS, f"the game took {seconds:.2f} s to end")


def handed_over_game(compositor):
    """A game on `compositor` given a connection of the test's in WAYLAND_SOCKET, as a compositor
    hands one to a client it starts."""
    env = compositor.env
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.connect(str(Path(env["XDG_RUNTIME_DIR"]) / env["WAYLAND_DISPLAY"]))
        compositor.env = {k: v for k, v in env.items() if k != "WAYLAND_DISPLAY"}
        compositor.env["WAYLAND_SOCKET"] = str(connection.fileno())
        try:
            return Game(compositor, pass_fds=(connection.fileno(),))
        finally:
            compositor.env = env  # the game has its own copy of the connection


def play_on_desktop(name):
    """Three games on one desktop: the first plays, goes full screen and back and ends on Esc;
    the second, on a connection handed over to it, shows its first piece with the seat's relay
    gone (this desktop has a seat) and ends on Esc; the third loses its display as the compositor
    is killed."""
    desktop_class, check_window, window_size = DESKTOPS[name]
    with Desktop() as desktop, desktop_class.started(desktop) as compositor:
        with Game(compositor) as game:
            compositor.find_field(game)
            check_window(compositor)
            check_first_piece(compositor)
            carry_first_piece(compositor)
            if window_size:
                full_screen_and_back(compositor, window_size)
                check_window(compositor)
            compositor.keys("Escape")
            end = game.wait_end(10)
            check(end == (0, b""), f"Esc ended the game with {end}, expected (0, b'')")
        with handed_over_game(compositor) as game:
            compositor.find_field(game)
            check_first_piece(compositor)
            threads = Path(f"/proc/{game.process.pid}/task")
            wait_until(lambda: len(list(threads.iterdir())) == 2, 5,
                       "the handed-over game's two threads, the seat's relay gone")
            compositor.keys("Escape")
            end = game.wait_end(10)
            check(end == (0, b""), f"Esc ended the handed-over game with {end}, expected "
                  f"(0, b'')")
        lose_the_compositor(compositor)


def play_without_a_seat(_name):
    """Three games on weston without a seat: the first shows its frames and ends on SIGTERM, and
    so does the second on a connection handed over to it, whose globals it cannot list before
    SDL starts; the third loses its display, through the seat's relay, as the compositor is
    killed."""
    with tempfile.TemporaryDirectory(prefix="pw-hl-") as home, \
            HeadlessWeston.started(base_env(home), home) as compositor:
        for start in (Game, handed_over_game):
            with start(compositor) as game:
                compositor.find_field(game)
                check_first_piece(compositor)
                game.process.send_signal(signal.SIGTERM)
                end = game.wait_end(5)
                check(end == (13, report(13)), f"SIGTERM ended the game ({start.__name__}) "
                      f"with {end}")
        lose_the_compositor(compositor)


class DesktopsTest(unittest.TestCase):
    def test_the_game_on_each_desktop(self):
        # One after another: side by side, the desktops' software rendering starved each other
        # and the games of a busy machine.
        plays = {name: play_on_desktop for name in DESKTOPS}
        plays["headless weston, no seat"] = play_without_a_seat
        for name, play in plays.items():
            with self.subTest(desktop=name):
                try:
                    play(name)
                except Unavailable as reason:
                    print(f"\n{name} skipped: {reason}", flush=True)
                    self.skipTest(str(reason))


if __name__ == "__main__":
    unittest.main(verbosity=2)
