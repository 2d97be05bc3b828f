"""The player's picture in the Windows game's window under Wine, with the game started from
another folder as an association or a shortcut starts it: a picture named with spaces, accents
and CJK characters on the wide command line plays, its first piece pixel for pixel the piece in
the cache, also from a folder whose path is longer than MAX_PATH; without a picture the shipped
ones beside the .exe play; a picture that cannot be used, or a usage error, shows its line in a
message box titled "Pilework", ends with its code and opens no game window, leaving the cache as
it was; and --version started as the desktop starts programs, without standard streams, answers
in such a box."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.field import PICTURE_FILES
from harness.pictures import load_pictures
from harness.png import png_bytes
from harness.processes import executable, required_env, spawn, stop
from harness.window_case import WindowTestCase, wait_for_frame
from harness.wine import local_pictures, prepare_prefix, wine_command, wine_env

# The first piece: a BottomRight spawned in frame 200 at x 263.23, lying on the floor at 600 - 113.
FIRST = ("BottomRight", 263, 487)
# Wine's start comes on top of the game's own.
WINDOW_WAIT = 60
BOX_TITLE = "Pilework"


def picture(x, y):
    """A picture with detail everywhere, so that each piece can be found on screen."""
    return ((x * 5 + y * 3) % 256, (x * y // 7) % 256, (x ^ y) & 0xFF)


class PictureWindowTest(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.env = wine_env(cls.desktop.env, LC_ALL="C.UTF-8")
        prepare_prefix(cls.desktop.env)
        # The prefix is this test's own: its cache starts empty.
        shutil.rmtree(local_pictures(cls.desktop.env), ignore_errors=True)
        cls.scratch = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="pw-wp-")))
        # The folder the game is started in: neither the game's nor the picture's.
        cls.elsewhere = cls.scratch / "elsewhere"
        cls.elsewhere.mkdir()

    def start(self, *args, as_the_desktop=False):
        """The game with `args`; `as_the_desktop` starts it as Explorer does, with no standard
        streams (Wine's start /unix), its code that of start /wait."""
        err = tempfile.TemporaryFile()
        self.addCleanup(err.close)
        command = ["start", "/wait", "/unix", executable()] if as_the_desktop else [executable()]
        game = spawn(wine_command(*command, *args), cwd=self.elsewhere, env=self.desktop.env,
                     stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(stop, game)
        return game, err

    def wait_for_window(self, game, err, title):
        """The window whose name is exactly `title` (xdotool's search ignores case)."""
        def shown():
            if game.poll() is not None:
                err.seek(0)
                raise Failure(f"the game ended with {game.returncode}: {err.read()!r}")
            windows = [w for w in self.desktop.visible_windows(f"^{title}$")
                       if self.desktop.xdotool("getwindowname", w).strip() == title]
            return windows or None
        return wait_until(shown, WINDOW_WAIT, f"a window titled {title!r}")[0]

    def play_until_first_piece(self, game, err, pictures):
        window = self.wait_for_window(game, err, "pilework")
        # On top, so that no other window hides a part of it from the captures.
        self.desktop.activate(window)
        wait_for_frame(lambda: self.desktop.capture(window), pictures, [FIRST], 30,
                       f"the first piece to lie on the floor at {FIRST[1:]}",
                       lambda: self.desktop.geometry(window))
        self.desktop.activate(window)
        self.desktop.xdotool("key", "Escape")
        code = game.wait(20)
        err.seek(0)
        output = err.read()
        check((code, output) == (0, b""), f"the game ended with {code}: {output!r}")

    def test_own_picture_from_another_folder(self):
        # Deep enough that the picture's whole path is longer than MAX_PATH.
        deep = [f"Fotos für Zoë 照片 {i:02} aus dem Urlaub am Meer, Sommer" for i in range(6)]
        folder = self.scratch.joinpath(*deep)
        folder.mkdir(parents=True)
        (folder / "mein Bild é ü 猫.png").write_bytes(png_bytes(900, 700, picture))
        check(len(f"Z:{folder}") > 300, f"{folder} is not deep enough")
        cache = local_pictures(self.desktop.env)
        game, err = self.start("..\\" + "\\".join(deep) + "\\mein Bild é ü 猫.png")
        # The set is in the cache before the window opens.
        try:
            self.wait_for_window(game, err, "pilework")
            sets = [p for p in cache.iterdir() if len(p.name) == 32]
            check(len(sets) == 1, f"sets in the cache: {sets}")
            check(all((sets[0] / f).is_file() for f in PICTURE_FILES), f"{sets[0]} is not whole")
            window_pictures = load_pictures(sets[0])
        except Failure:
            stop(game)
            raise
        self.play_until_first_piece(game, err, window_pictures)

    def test_shipped_pictures_from_another_folder(self):
        game, err = self.start()
        self.play_until_first_piece(game, err, self.pictures)

    def test_unusable_picture_in_a_message_box(self):
        (self.scratch / "note.png").write_text("a note, not a picture\n")
        jpeg = subprocess.run(
            wine_command(required_env("PILEWORK_PICTURE_FIXTURE"), "jpeg", 640, 480, "whole.jpg"),
            cwd=self.scratch, env=self.desktop.env, capture_output=True, timeout=60)
        check(jpeg.returncode == 0, f"no JPEG fixture: {jpeg.stderr!r}")
        whole = (self.scratch / "whole.jpg").read_bytes()
        (self.scratch / "short.jpg").write_bytes(whole[:len(whole) // 3])
        # A PNG whose image data is zeros, not deflate: its chunks are whole, so it passes the
        # checks before the decode, and the decoder refuses it while the game's video starts
        # beside the cut.
        png = bytearray(png_bytes(900, 700, picture))
        data = png.index(b"IDAT") + 4
        length = int.from_bytes(png[data - 8:data - 4], "big")
        png[data:data + length] = bytes(length)
        (self.scratch / "damaged.png").write_bytes(png)
        usage = "usage: pilework [--help | --version | PICTURE]"
        table = [
            ([r"..\note.png"], 65, r"pilework: ..\note.png: not a picture in a format pilework "
             "reads (PNG, JPEG, WebP, GIF, BMP, TIFF, TGA)"),
            ([r"..\missing.png"], 66, r"pilework: ..\missing.png: No such file or directory"),
            ([r"..\short.jpg"], 65, r"pilework: ..\short.jpg: JPEG data cut short"),
            ([r"..\damaged.png"], 65, r"pilework: ..\damaged.png: PNG data damaged, cut short or "
             "in a form that cannot be read"),
            (["--bogus"], 64, f"pilework: unknown option --bogus\n{usage}"),
        ]
        cache = local_pictures(self.desktop.env).parent
        for args, code, text in table:
            with self.subTest(args=args):
                before = sorted(cache.rglob("*")) if cache.exists() else []
                game, err = self.start(*args)
                self.close_message_box(game, err)
                err.seek(0)
                output = err.read()
                line = f"{text}\n".encode()
                check((game.returncode, output) == (code, line),
                      f"ended with {game.returncode} and {output!r}, expected {code} and {line!r}")
                after = sorted(cache.rglob("*")) if cache.exists() else []
                check(after == before, f"the cache changed: {sorted(set(after) - set(before))}")

    def test_version_in_a_message_box_without_standard_output(self):
        game, err = self.start("--version", as_the_desktop=True)
        self.close_message_box(game, err)
        err.seek(0)
        check((game.returncode, err.read()) == (0, b""), f"ended with {game.returncode}")

    def close_message_box(self, game, err):
        """Waits for the message box, with no game window beside it, and presses its button;
        the program must end then."""
        box = self.wait_for_window(game, err, BOX_TITLE)
        games = [w for w in self.desktop.visible_windows("^pilework$")
                 if self.desktop.xdotool("getwindowname", w).strip() == "pilework"]
        check(not games, "a game window opened beside the message box")
        # The box waits for its button; Return presses it.
        self.desktop.activate(box)
        self.desktop.xdotool("key", "Return")
        try:
            game.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("the program went on after the message box was closed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
