#!/usr/bin/env python3
"""The game's resident memory and threads while it plays, on X11 and on each Wayland desktop the
window tests start: a plain X server with a window manager, weston nested in X (pixman), sway,
mutter and KWin. On each, one game: the first piece lands, is carried by the pointer and let go,
and the pieces keep coming for PLAY_SECONDS more; then the game's /proc/PID/status and smaps are
read while it still runs.

Printed for each: the resident set (VmRSS) and its peak (VmHWM), what it is made of (anonymous
memory of the process's own, pages of files, memory shared with the compositor), the threads,
whether libdecor draws the title bar (its buffers are mapped: the desktop offers no decorations of
its own) and how many of the game's own wl_shm buffers are resident (one where the compositor
copies a shown buffer and gives it back at once, two where it keeps reading it until the next).
A desktop that cannot be started on this machine is skipped, with the reason.

Usage: python3 bench/desktop_memory.py [build directory, default build] [desktop ...]
"""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "tests"), str(ROOT / "tests" / "window")]

from harness.checks import wait_until  # noqa: E402
from harness.compositors import KWin, Mutter, Sway, Unavailable  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.field import FIRST_PIECE  # noqa: E402
from harness.game import Game  # noqa: E402
import test_desktops  # noqa: E402
import test_wayland  # noqa: E402

PLAY_SECONDS = 20
FRAME_BUFFER_KB = 800 * 600 * 4 // 1024  # one of the game's own buffers at scale 1


def wait_for_first_piece(capture):
    wait_until(lambda: FIRST_PIECE in test_desktops.seen(capture()), 20,
               "the first piece on the floor", interval=0.2)


def play_on_x11(desktop):
    with Game(desktop) as game:
        game.find_window()
        wait_for_first_piece(game.capture)
        _kind, x, y = FIRST_PIECE
        game.press_at(x + 20, y + 20)
        game.move_to(x + 320, y - 180)
        game.release(1)
        return measure(game, lambda: game.keys("Escape"))


def play_on_weston(desktop):
    with test_wayland.NestedCompositor(desktop) as compositor, Game(compositor) as game:
        compositor.find_field()
        wait_for_first_piece(lambda: compositor.capture(None))
        _kind, x, y = FIRST_PIECE
        for point in ((x + 20, y + 20), (x + 21, y + 20), (x + 20, y + 20)):
            compositor.point(*point)
            time.sleep(0.15)
        desktop.xdotool("mousedown", 1)
        time.sleep(0.15)
        compositor.point(x + 320, y - 180)
        time.sleep(0.15)
        desktop.xdotool("mouseup", 1)
        return measure(game, lambda: desktop.xdotool("key", "Escape"))


def play_on(desktop_class):
    def play(desktop):
        with desktop_class.started(desktop) as compositor, Game(compositor) as game:
            compositor.find_field(game)
            test_desktops.check_first_piece(compositor)
            test_desktops.carry_first_piece(compositor)
            return measure(game, lambda: compositor.keys("Escape"))
    return play


def measure(game, end):
    time.sleep(PLAY_SECONDS)
    pid = game.process.pid
    status = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        status[key] = (value.split() or [""])[0]
    resident = {}
    name = None
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        fields = line.split()
        if not fields[0].endswith(":"):
            name = fields[5] if len(fields) > 5 else ""
        elif fields[0] == "Rss:":
            resident[name] = resident.get(name, 0) + int(fields[1])
    own_buffers = resident.get("/memfd:pilework-frame", 0) / FRAME_BUFFER_KB
    figures = (int(status["VmRSS"]), int(status["VmHWM"]), int(status["RssAnon"]),
               int(status["RssFile"]), int(status["RssShmem"]), int(status["Threads"]),
               "/memfd:libdecor" in resident, own_buffers)
    end()
    game.wait_end(10)
    return figures


DESKTOPS = {
    "X11": play_on_x11,
    "weston": play_on_weston,
    "sway": play_on(Sway),
    "mutter": play_on(Mutter),
    "KWin": play_on(KWin),
}


def main():
    args = sys.argv[1:]
    build = Path(args.pop(0) if args and Path(args[0]).is_dir() else ROOT / "build").resolve()
    os.environ.setdefault("PILEWORK_EXE", str(build / "pilework"))
    os.environ.setdefault("PILEWORK_ASSETS", str(ROOT / "assets"))
    os.environ.setdefault("PILEWORK_TSAN", "0")
    print(f"{'':8} {'RSS MB':>7} {'peak':>6} {'anon':>6} {'files':>6} {'shared':>6} "
          f"{'threads':>7}  title bar     own buffers")
    for name in args or DESKTOPS:
        try:
            with Desktop() as desktop:
                rss, peak, anon, files, shared, threads, libdecor, buffers = \
                    DESKTOPS[name](desktop)
        except Unavailable as reason:
            print(f"{name:8} skipped: {reason}")
            continue
        mb = [f"{kb / 1024:.1f}" for kb in (rss, peak, anon, files, shared)]
        bar = "libdecor's" if libdecor else "the desktop's" if name != "X11" else "X11's"
        print(f"{name:8} {mb[0]:>7} {mb[1]:>6} {mb[2]:>6} {mb[3]:>6} {mb[4]:>6} {threads:>7}  "
              f"{bar:13} {'(MIT-SHM)' if name == 'X11' else f'{buffers:.1f}'}", flush=True)


if __name__ == "__main__":
    main()
