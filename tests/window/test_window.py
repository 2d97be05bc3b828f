"""The game's window on a desktop: its title and size, the first frames, the first piece, and
the ways the keyboard and the close button end the game or do not."""

import subprocess
import time

from harness import (SCREEN_H, SCREEN_W, Failure, Game, check, desktop_session, find_pieces,
                     first_difference, render, run_tests, session, spawn, stop, wait_until)

# The first piece: a BottomRight spawned in frame 200 at x 263.23, which lies on the floor at
# 600 - 113 once it has fallen.
FIRST_X, FIRST_FLOOR_Y = 263, 487



def test_title_and_client_size():
    # The title is the executable's file name without its last extension.
    with Game(session.desktop, name="Jigsaw.run") as game:
        window = game.find_window("Jigsaw")
        _x, _y, width, height = session.desktop.geometry(window)
        check((width, height) == (SCREEN_W, SCREEN_H),
              f"client area {width} x {height}, expected {SCREEN_W} x {SCREEN_H}")
        shot = game.capture()
        check((shot.width, shot.height) == (SCREEN_W, SCREEN_H),
              f"window reads back as {shot.width} x {shot.height}")
        game.focus()
        game.keys("Escape")
        game.expect_clean_end()


def test_empty_field_then_the_first_piece_on_the_floor():
    with Game(session.desktop) as game:
        game.find_window()
        # Frames last at least 10 ms, so whatever shows within 2 s of the start is a frame
        # before 200: the field is empty.
        shot = game.capture()
        taken = time.monotonic() - game.started
        # On a slow machine the window may come too late for that; the first piece below is
        # still checked.
        if taken < 1.9:
            empty = render(session.pictures, [])
            check(shot.is_black(), f"an early frame is not empty: {first_difference(shot, empty)}")
        else:
            print(f"note: the window came {taken:.1f} s after the start, too late to see the "
                  "early frames")

        def first_piece():
            found = find_pieces(game.capture(), session.pictures)
            return found or None
        seen = wait_until(first_piece, 20, "the first piece")
        check([p.kind for p in seen] == ["BottomRight"] and seen[0].x == FIRST_X,
              f"first piece seen: {', '.join(map(str, seen))}; expected BottomRight at x "
              f"{FIRST_X}")

        def lying():
            shot = game.capture()
            found = find_pieces(shot, session.pictures)
            return shot if [(p.kind, p.x, p.y) for p in found] == [
                ("BottomRight", FIRST_X, FIRST_FLOOR_Y)] else None
        shot = wait_until(lying, 10, f"the piece to lie on the floor at y {FIRST_FLOOR_Y}")
        # Nothing but that piece is drawn, pixel for pixel, its key colour left out.
        expected = render(session.pictures, [("BottomRight", FIRST_X, FIRST_FLOOR_Y)])
        difference = first_difference(shot, expected)
        check(difference is None, f"frame with the first piece on the floor: {difference}")
        game.focus()
        game.keys("Escape")
        game.expect_clean_end()


def test_close_button_leaves_the_game_running():
    # A control first: the window manager's Alt+F4 closes a client that honours the request,
    # so the game below really gets one.
    control = spawn(["xlogo"], env=session.desktop.env, stderr=subprocess.DEVNULL)
    try:
        window = wait_until(lambda: session.desktop.visible_windows("^xlogo$"), 10, "xlogo")[0]
        session.desktop.activate(window)
        session.desktop.xdotool("key", "alt+F4")
        try:
            control.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("Alt+F4 did not close xlogo: the window manager sends no close "
                          "request")
    finally:
        stop(control)
    with Game(session.desktop) as game:
        window = game.find_window()
        game.focus()
        game.keys("alt+F4")
        time.sleep(1.0)  # the request would end the game within a frame or two
        check(game.running(), f"the close request ended the game: {game.describe_end()}")
        check(window in session.desktop.visible_windows("^pilework$"), "the window went away")
        game.focus()
        game.keys("Escape")
        game.expect_clean_end()


def test_keys_before_escape_only_delay_the_end():
    with Game(session.desktop) as game:
        game.find_window()
        game.focus()
        # One key is taken per frame, so Esc comes a dozen frames later; plain characters,
        # extended keys and a shifted key all wait their turn.
        game.keys("a", "b", "space", "Return", "Up", "Left", "F1", "Home", "shift+x", "1", "2",
                  "Escape")
        game.expect_clean_end()


if __name__ == "__main__":
    run_tests([
        test_title_and_client_size,
        test_empty_field_then_the_first_piece_on_the_floor,
        test_close_button_leaves_the_game_running,
        test_keys_before_escape_only_delay_the_end,
    ], setup=desktop_session)
