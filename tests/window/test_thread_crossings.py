"""One short game that crosses every path between the game thread and the window thread: a piece
carried with the mouse, full screen and back, the close button and Esc.

It is run in the ThreadSanitizer build, where any report ends the game at once with an exit code
of its own and the report on standard error, so a clean end with no text means no race was seen.
"""

import time

from harness import (SCREEN_H, SCREEN_W, Failure, Game, check, desktop_session, find_pieces,
                     run_tests, session, wait_until)

# The first piece, a BottomRight of 104 x 113, lies on the floor here once it has fallen.
FIRST = ("BottomRight", 263, 487)


def wait_for_piece(game, piece, timeout, what):
    last = set()

    def there():
        last.clear()
        last.update((p.kind, p.x, p.y) for p in find_pieces(game.capture(), session.pictures))
        return piece in last
    try:
        wait_until(there, timeout, f"{what}: {piece}")
    except Failure as failure:
        raise Failure(f"{failure}; last seen: {sorted(last) or 'nothing'}")


def test_drag_full_screen_close_button_and_escape():
    with Game(session.desktop) as game:
        window = game.find_window()
        game.focus()
        # Slow under the sanitizer: the first piece comes 200 frames after the start.
        wait_for_piece(game, FIRST, 60, "the first piece on the floor")

        kind, x, y = FIRST
        dx, dy = 150, -100
        game.press_at(x + 52, y + 56)
        game.move_to(x + 52 + dx, y + 56 + dy)
        wait_for_piece(game, (kind, x + dx, y + dy), 20, "the carried piece")
        game.release(1)

        windowed = session.desktop.geometry(window)
        game.keys("alt+Return")
        full = wait_until(lambda: (g := session.desktop.geometry(window)) != windowed and g,
                          20, "the window to go full screen")
        game.focus()
        game.keys("alt+Return")
        wait_until(lambda: (g := session.desktop.geometry(window)) != full
                   and g[2:] == (SCREEN_W, SCREEN_H), 20, "the window to come back")

        # The close request reaches the game as a key and leaves it running.
        game.focus()
        game.keys("alt+F4")
        time.sleep(1.0)  # the request would end the game within a few frames
        check(game.running(), f"the close request ended the game: {game.describe_end()}")
        game.keys("Escape")
        game.expect_clean_end(timeout=30)


if __name__ == "__main__":
    run_tests([test_drag_full_screen_close_button_and_escape], setup=desktop_session)
