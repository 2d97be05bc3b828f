"""`pilework picture.png` in a real window: started from a fresh HOME, the command cuts the
picture into the cache and the game shows the first piece cut from it, pixel for pixel; started
again, it plays from the same folder without writing a file of it again. Left alone beside the
game with the shipped pictures, it wins in the same frame (the pieces keep their sizes, so the
run is the same), with the player's picture assembled."""

import concurrent.futures
import os
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import check, wait_until
from harness.desktop import Desktop
from harness.field import FIRST_PIECE as FIRST
from harness.finder import find_pieces
from harness.game import Game
from harness.pictures import load_pictures
from harness.png import png_bytes
from harness.processes import required_env, spawn, stop
from harness.window_case import WindowTestCase
from window.test_victory import band_cells

# The first piece: a BottomRight, which lies on the floor at (263, 487) once it has fallen; the
# spawns are the same whatever the pictures, since the pieces keep their sizes.
PIECES = ("bl.bmp", "br.bmp", "tl.bmp", "tr.bmp")


def sets_in(cache):
    """The cache's sets: its folders named by a picture's hash."""
    return sorted(p for p in cache.iterdir() if len(p.name) == 32)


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
            folders = sets_in(cache)
            check(len(folders) == 1, f"the cache holds {folders}, expected one set")
            pieces = folders[0]
            own = load_pictures(pieces)

            shot = self.wait_for_only(game, [FIRST], 20,
                                      "the first piece of the own picture on the floor", own)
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
        check(sets_in(cache) == [pieces], "the second start made another folder")
        for piece, before in stamps.items():
            after = os.stat(pieces / piece)
            check((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
                  f"{piece} was written again")

    def test_left_alone_it_wins_in_the_same_frame_as_the_shipped_pictures(self):
        home = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-home-")))
        photo = home / "picture.png"
        photo.write_bytes(png_bytes(300, 300, picture))

        def play_alone(game):
            """The final window and its victory line, after the game won on its own."""
            # The pointer stays out of the window, so that no piece is ever picked up.
            game.desktop.xdotool("mousemove", 5, 5)
            game.find_window()

            def line():
                shot = game.capture()
                cells = band_cells(shot)
                return (shot, cells) if cells else None
            # Left alone, the pieces happen to stand assembled in frame 4 786, a minute or two in.
            won = wait_until(line, 300, "the victory line", interval=1.0)
            game.focus()
            game.keys("space")
            game.expect_clean_end()
            return won

        # The two games play at the same time, each on a display of its own, since a covered
        # window reads back black.
        with Desktop() as beside, Game(beside) as shipped, \
                CommandGame(self.desktop, home, photo) as own, \
                concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            shipped_run = pool.submit(play_alone, shipped)
            own_shot, own_line = play_alone(own)
            shipped_shot, shipped_line = shipped_run.result()
        check(own_line == shipped_line, "the two games won in different frames")
        own_pictures = load_pictures(sets_in(home / ".cache/pilework/pictures")[0])
        kinds = {p.kind for p in find_pieces(own_shot, own_pictures)}
        check(kinds == {"BottomLeft", "BottomRight", "TopLeft", "TopRight"},
              f"the final window shows the own picture's pieces {sorted(kinds)}")
        check(find_pieces(own_shot, self.pictures) == [], "a shipped piece is shown")
        check({p.kind for p in find_pieces(shipped_shot, self.pictures)} == kinds,
              "the shipped game's final window lacks a piece")

if __name__ == "__main__":
    unittest.main(verbosity=2)
