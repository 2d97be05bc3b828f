"""The Windows game's window under Wine on a virtual X desktop: its title and size, the first
piece pixel for pixel, the close button, Alt+Enter to full screen and back, and Esc.

Wine shows a Windows program's windows as X windows, so the desktop of the Linux window tests
drives and reads this one the same way."""

import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.field import FIRST_PIECE as FIRST, PICTURE_FILES, SCREEN_H, SCREEN_W
from harness.game import Game
from harness.processes import executable, required_env, spawn, stop
from harness.window_case import WindowTestCase
from harness.wine import prepare_prefix, wine_command, wine_env

# The first piece: a BottomRight spawned in frame 200 at x 263.23, lying on the floor at 600 - 113.
# Wine's start comes on top of the game's own.
WINDOW_WAIT = 60


class WineWindowTest(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.env = wine_env(cls.desktop.env)
        prepare_prefix(cls.desktop.env)

    def test_one_game_through_the_window(self):
        with Game(self.desktop, name="pilework.exe") as game:
            window = game.find_window("pilework", timeout=WINDOW_WAIT)
            _x, _y, width, height = self.desktop.geometry(window)
            check((width, height) == (SCREEN_W, SCREEN_H),
                  f"client area {width} x {height}, expected {SCREEN_W} x {SCREEN_H}")

            # Nothing but that piece is drawn, pixel for pixel, its key colour left out.
            self.wait_for_only(game, [FIRST], 30,
                               f"the first piece to lie on the floor at {FIRST[1:]}")

            # The close button stores a key for the game; it does not end it.
            game.focus()
            game.keys("alt+F4")
            time.sleep(1.0)
            check(game.running(), f"the close request ended the game: {game.describe_end()}")
            check(window in self.desktop.visible_windows("^pilework$"), "the window went away")

            full, _ = self.full_screen_and_back(game, window)
            check(full[:2] == (0, 0), f"full screen window at {full}")
            self.wait_for_piece(game, FIRST, 10, "the first piece after full screen")

            game.focus()
            game.keys("Escape")
            game.expect_clean_end(timeout=20)

    def test_title_from_a_path_beyond_ascii(self):
        # The title comes from the module's UTF-16 file name, whatever the folders are called.
        with tempfile.TemporaryDirectory(prefix="pw-w-") as scratch:
            folder = Path(scratch) / "Spiele für Ägir – 游戏"
            folder.mkdir()
            exe = executable()
            shutil.copyfile(exe, folder / "Würfel.exe")
            for library in ("SDL2.dll", "SDL2_image.dll"):
                shutil.copyfile(exe.with_name(library), folder / library)
            for file in PICTURE_FILES:
                shutil.copyfile(Path(required_env("PILEWORK_ASSETS")) / file, folder / file)
            with open(folder / "err", "w+b") as err:
                game = spawn(wine_command(folder / "Würfel.exe"), cwd=folder, env=self.desktop.env,
                             stdout=subprocess.DEVNULL, stderr=err)
                try:
                    def shown():
                        if game.poll() is not None:
                            err.seek(0)
                            raise Failure(f"the game ended with {game.returncode}: {err.read()!r}")
                        return self.desktop.visible_windows("^Würfel$") or None
                    window = wait_until(shown, WINDOW_WAIT, "a window titled 'Würfel'")[0]
                    # Under the heaviest load the window can take the key before it has the
                    # focus, so the key is sent again until the game ends.
                    code = None
                    for _ in range(4):
                        self.desktop.activate(window)
                        self.desktop.xdotool("key", "Escape")
                        try:
                            code = game.wait(10)
                            break
                        except subprocess.TimeoutExpired:
                            pass
                finally:
                    stop(game)
                err.seek(0)
                output = err.read()
                check((code, output) == (0, b""), f"the game ended with {code}: {output!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
