"""`pilework picture.png` in a real window: started from a fresh HOME, the command cuts the
picture into the cache and the game shows the first piece cut from it, pixel for pixel; started
again, it plays from the same folder without writing a file of it again."""

import os
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import check, wait_until
from harness.finder import find_pieces
from harness.game import Game
from harness.pictures import load_pictures
from harness.png import png_bytes
from harness.processes import required_env, spawn, stop
from harness.shots import first_difference, render
from harness.window_case import WindowTestCase

# The first piece: a BottomRight, which lies on the floor at (263, 487) once it has fallen; the
# spawns are the same whatever the pictures, since the pieces keep their sizes.
FIRST = ("BottomRight", 263, 487)
PIECES = ("bl.bmp", "br.bmp", "tl.bmp", "tr.bmp")


def picture(x, y):
    """A picture with detail everywhere, so that every piece has spots to be found by."""
    return ((x * 7 + y * 3) % 256, (x * y // 5) % 256, (x * 13 ^ y * 5) % 256)


class CommandGame(Game):
    """The game started through the pilework command of the build tree, with a picture."""

    def __init__(self, desktop, home, picture_path):
        self.home = home
        self.picture_path = picture_path
        super().__init__(desktop)

    def _start(self, name):
        self.folder = Path(self._stack.enter_context(tempfile.TemporaryDirectory(prefix="pw-o-")))
        self.stdout = open(self.folder / "stdout.txt", "w+b")
        self.stderr = open(self.folder / "stderr.txt", "w+b")
        self._stack.callback(self.stdout.close)
        self._stack.callback(self.stderr.close)
        env = {k: v for k, v in self.desktop.env.items() if k != "XDG_CACHE_HOME"}
        env["HOME"] = str(self.home)
        self.started = time.monotonic()
        self.process = spawn([required_env("PILEWORK_COMMAND"), str(self.picture_path)],
                             cwd=self.folder, stdout=self.stdout, stderr=self.stderr, env=env)
        self._stack.callback(stop, self.process)
        self.window = None



class OwnPictureTest(WindowTestCase):
    def test_the_first_piece_is_cut_from_the_picture_and_the_cache_is_reused(self):
        home = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-home-")))
        photo = home / "picture.png"
        photo.write_bytes(png_bytes(640, 480, picture))
        cache = home / ".cache" / "pilework" / "pictures"

        with CommandGame(self.desktop, home, photo) as game:
            game.find_window()
            folders = list(cache.iterdir())
            check(len(folders) == 1, f"the cache holds {folders}, expected one folder")
            pieces = folders[0]
            own = load_pictures(pieces)

            def lying():
                shot = game.capture()
                found = find_pieces(shot, own)
                return shot if [(p.kind, p.x, p.y) for p in found] == [FIRST] else None
            shot = wait_until(lying, 20, "the first piece of the own picture on the floor")
            difference = first_difference(shot, render(own, [FIRST]))
            check(difference is None, f"frame with the first piece: {difference}")
            # Not the shipped pictures' piece.
            check(find_pieces(shot, self.pictures) == [], "the shipped piece is shown")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()

        stamps = {p: os.stat(pieces / p) for p in PIECES}
        with CommandGame(self.desktop, home, photo) as game:
            game.find_window()
            wait_until(lambda: [(p.kind, p.x, p.y) for p in find_pieces(game.capture(), own)]
                       == [FIRST], 20, "the first piece again, from the cache")
            game.focus()
            game.keys("Escape")
            game.expect_clean_end()
        check(list(cache.iterdir()) == [pieces], "the second start made another folder")
        for piece, before in stamps.items():
            after = os.stat(pieces / piece)
            check((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
                  f"{piece} was written again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
