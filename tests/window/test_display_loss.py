"""Losing the X display under a running game, and a fault on its window thread.

The X server is killed under the game while it idles, while it switches to full screen and
while a piece is carried; another client destroys the game's window or kills its connection.
Each must end the game within a second through its own exit sequence, with its one report and
code 1, never a hang: each way is run several times, side by side, each on its own desktop, so
that an end that hangs one time in six cannot pass. A fault on the window thread must end the
game with its exact report before the exit sequence's watchdog would have to.
"""

import ctypes
import functools
import os
import random
import signal
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness.checks import Failure, check, wait_until
from harness.desktop import Desktop
from harness.field import FIRST_PIECE as FIRST
from harness.finder import find_pieces
from harness.game import Game
from harness.pictures import load_pictures
from harness.reports import report

# What the window thread reports: it has no context, so the report names only the code.
DISPLAY_LOST = report(1, place=None)
WINDOW_THREAD_FAULT = report(12, place=None)
# How long the game may take to end once the display has gone.
LOSS_END_SECONDS = 1.0
# The exit sequence's deadline (ExitDeadlineMilliseconds): a fault's end that takes this long
# was rescued by the watchdog from a hang.
EXIT_DEADLINE_SECONDS = 0.8
# The first piece, a BottomRight of 104 x 113, on the floor.
# Runs of each way of killing the X server: an end that hangs one time in six passes all 21
# runs of the three ways with a chance of 2 %.
SERVER_KILL_RUNS = 7
WINDOW_FAULT_RUNS = 6
SIDE_BY_SIDE = 7


@functools.cache
def pictures():
    return load_pictures()


_libc = ctypes.CDLL(None, use_errno=True)
_SYS_TGKILL = 234  # x86-64


def kill_server(desktop, _game):
    desktop.server.kill()
    return time.monotonic()


def kill_server_in_full_screen_switch(desktop, game):
    game.keys("alt+Return")
    # Somewhere in the switch: the window manager and the game are still busy with it.
    time.sleep(random.uniform(0, 0.15))
    return kill_server(desktop, game)


def kill_server_while_carrying(desktop, game):
    def first_piece_down():
        return FIRST in {(p.kind, p.x, p.y) for p in find_pieces(game.capture(), pictures())}
    wait_until(first_piece_down, 20, f"the first piece on the floor at {FIRST[1:]}")
    _kind, x, y = FIRST
    game.press_at(x + 52, y + 56)
    game.move_to(x + 252, y - 94)
    return kill_server(desktop, game)


def close_window(desktop, game):
    desktop.xdotool("windowclose", game.window)
    return time.monotonic()


def kill_window_client(desktop, game):
    desktop.xdotool("windowkill", game.window)
    return time.monotonic()


def fault_on_window_thread(_desktop, game):
    pid = game.process.pid
    others = [int(t) for t in os.listdir(f"/proc/{pid}/task") if int(t) != pid]
    check(len(others) == 1, f"expected the main and the window thread, found threads {others}")
    if _libc.syscall(_SYS_TGKILL, pid, others[0], signal.SIGSEGV) != 0:
        raise Failure(f"tgkill failed: {os.strerror(ctypes.get_errno())}")
    return time.monotonic()


def run_case(case):
    """Runs one game on a desktop of its own, does `action` to it and returns a problem, or
    None and how long the game took to end."""
    action, code, report, limit = case
    name = action.__name__
    try:
        with Desktop() as desktop, Game(desktop) as game:
            game.find_window()
            game.focus()
            lost_at = action(desktop, game)
            got_code, err = game.wait_end(10)
            seconds = time.monotonic() - lost_at
    except Failure as failure:
        return f"{name}: {failure}", 0.0
    if (got_code, err) != (code, report):
        return f"{name}: exit {got_code} and {err!r}, expected {code} and {report!r}", seconds
    if seconds >= limit:
        return f"{name}: the game took {seconds:.2f} s to end, more than {limit} s", seconds
    return None, seconds


def run_side_by_side(cases):
    with ThreadPoolExecutor(SIDE_BY_SIDE) as pool:
        results = list(pool.map(run_case, cases))
    problems = [problem for problem, _ in results if problem]
    check(not problems, f"{len(problems)} of {len(cases)} runs went wrong:\n  "
          + "\n  ".join(problems))
    print(f"note: slowest end {max(seconds for _, seconds in results):.2f} s after the loss")


class DisplayLossTest(unittest.TestCase):
    def test_losing_the_display_ends_the_game_with_its_report(self):
        kills = [kill_server, kill_server_in_full_screen_switch, kill_server_while_carrying]
        cases = [(action, 1, DISPLAY_LOST, LOSS_END_SECONDS)
                 for action in kills for _ in range(SERVER_KILL_RUNS)]
        cases += [(action, 1, DISPLAY_LOST, LOSS_END_SECONDS)
                  for action in (close_window, kill_window_client)]
        run_side_by_side(cases)

    def test_a_fault_on_the_window_thread_ends_before_the_watchdog(self):
        run_side_by_side([(fault_on_window_thread, 12, WINDOW_THREAD_FAULT,
                           EXIT_DEADLINE_SECONDS)] * WINDOW_FAULT_RUNS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
