"""Start-up failures of the real executable: a missing or unreadable picture, and no display.

Each case runs the game in a scratch folder holding the pictures it needs, reads its exit code
and compares its standard error stream, byte for byte, with the one report it must write.
The screen opens on SDL's dummy video driver, which counts as an open screen.
"""

import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness.bmp import write_bmp
from harness.checks import Failure, check
from harness.field import KINDS
from harness.processes import base_env, executable, spawn, stop

TEXTS = {1: "illegal function call", 2: "file not found", 3: "file I/O error"}


def report(code, site):
    return (f"\r\nAborting due to runtime error {code} ({TEXTS[code]}) at line {site} "
            "of Pilework::()\r\n\r\n").encode()


def make_picture(folder, file, form):
    path = Path(folder) / file
    size = next((w, h) for f, w, h in KINDS.values() if f == file)
    if form == "good":
        write_bmp(path, *size)
    elif form == "text":
        path.write_text("a note where the picture should be\n")
    elif form == "empty":
        path.write_bytes(b"")
    elif form == "short":
        write_bmp(path, *size)
        path.write_bytes(path.read_bytes()[:2000])  # the header is whole, the rows are not
    elif form != "missing":
        raise ValueError(form)


def run_game(folder, env, timeout=20):
    """Runs the game to its end; returns (exit code, stdout, stderr, seconds taken)."""
    start = time.monotonic()
    with open(Path(folder) / "out", "w+b") as out, open(Path(folder) / "err", "w+b") as err:
        game = spawn([executable()], cwd=folder, stdout=out, stderr=err, env=env)
        try:
            code = game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game was still running after {timeout} s")
        finally:
            stop(game)
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read(), time.monotonic() - start


def dummy_env(home):
    env = base_env(home)
    env["SDL_VIDEODRIVER"] = "dummy"
    return env


# Which pictures are broken and how; the rest are good. Only the first failure in the load
# order (bl, br, tl, tr) is reported.
PICTURE_CASES = [
    ({"bl.bmp": "missing"}, 2, 25),
    ({"br.bmp": "missing"}, 2, 27),
    ({"tl.bmp": "missing"}, 2, 30),
    ({"tr.bmp": "missing"}, 2, 32),
    ({"br.bmp": "missing", "tr.bmp": "missing"}, 2, 27),
    ({f: "missing" for f in ("bl.bmp", "br.bmp", "tl.bmp", "tr.bmp")}, 2, 25),
    ({"tl.bmp": "text"}, 3, 30),
    ({"bl.bmp": "empty"}, 3, 25),
    ({"tr.bmp": "short"}, 3, 32),
    ({"br.bmp": "text", "tl.bmp": "missing"}, 3, 27),
]


def unused_display():
    for number in range(917, 1000):
        if not (Path(f"/tmp/.X11-unix/X{number}").exists()
                or Path(f"/tmp/.X{number}-lock").exists()):
            return f":{number}"
    raise Failure("no free display number to point at")


class StartupTest(unittest.TestCase):
    def test_broken_pictures_end_with_one_report(self):
        for broken, code, site in PICTURE_CASES:
            with self.subTest(broken=broken), tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
                for file, _w, _h in KINDS.values():
                    make_picture(folder, file, broken.get(file, "good"))
                got_code, out, err, _ = run_game(folder, dummy_env(folder))
                self.assertEqual((got_code, out, err), (code, b"", report(code, site)))

    def test_good_pictures_keep_the_game_running(self):
        # The counterpart of the table above: with four good pictures nothing fails at start-up.
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            with open(Path(folder) / "err", "w+b") as err:
                game = spawn([executable()], cwd=folder, stdout=subprocess.DEVNULL,
                             stderr=err, env=dummy_env(folder))
                try:
                    time.sleep(1.5)  # nothing to poll: the game shows no sign of life here
                    ended = game.poll()
                finally:
                    stop(game)
                err.seek(0)
                check(ended is None, f"the game ended with {ended} and {err.read()!r}")

    def test_no_display_fails_promptly_at_the_screen(self):
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            env = base_env(folder)
            env["DISPLAY"] = unused_display()
            code, out, err, seconds = run_game(folder, env)
            check((code, out, err) == (1, b"", report(1, 22)),
                  f"exit {code}, stdout {out!r}, stderr {err!r}; expected exit 1 and "
                  f"{report(1, 22)!r}")
            check(seconds < 10, f"the game took {seconds:.1f} s to give up")


if __name__ == "__main__":
    unittest.main(verbosity=2)
