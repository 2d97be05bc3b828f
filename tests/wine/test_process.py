"""The Windows programs' ends under Wine: the game's start-up failures and the fault probe's
faults, each with its exit code and the exact bytes on standard error.

Ctrl+C reaches a console program under Wine as a console event when Wine's process gets SIGINT,
so the interrupt is sent to the probe that way. No other program can send Ctrl+Break or a
console's close, logoff or shutdown here, so the probe hands those events to the handler itself,
on a thread of its own as Windows does. The game is a windowed program without a console, which
no console event reaches, on Windows as under Wine.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness.field import PICTURE_FILES
from harness.processes import required_env, spawn, stop
from harness.reports import report
from harness.wine import prepare_prefix, wine_command, wine_env

# Far beyond the exit sequence's deadline, Wine's start included: reaching it means a hang.
HANG_SECONDS = 20


def setUpModule():
    prepare_prefix(wine_env())


def probe(*args):
    return wine_command(required_env("PILEWORK_FAULT_PROBE"), *args)


def run(command, cwd=None, env=None):
    completed = subprocess.run(command, capture_output=True, timeout=HANG_SECONDS, cwd=cwd,
                               env=env or wine_env(), stdin=subprocess.DEVNULL)
    return completed.returncode, completed.stderr


class ProbeTest(unittest.TestCase):
    def test_faults_and_checks(self):
        table = [
            (["null-write"], 12, report(12)),
            (["stack-overflow"], 12, report(12)),
            (["divide-by-zero"], 11, report(11)),
            (["divide-overflow"], 11, report(11)),
            (["illegal-instruction"], 10, report(10)),
            (["abort"], 14, report(14)),
            (["check-index", "0"], 6, report(6, site=44)),
            (["check-index", "50"], 0, b""),
            (["check-present"], 7, report(7, site=44)),
            # The exit step's own failure neither replaces the first nor runs the sequence again.
            (["raise-in-exit"], 6, report(6, site=44)),
            # A fault inside the exit sequence of a fault: one report, the first code.
            (["double-signal"], 12, report(12)),
            # A fault on a worker thread is handled there, where there is no context.
            (["thread-fault"], 12, report(12, place=None)),
        ]
        for args, code, stderr in table:
            with self.subTest(args=args):
                self.assertEqual(run(probe(*args)), (code, stderr))

    def test_report_whatever_standard_error_is(self):
        # A file gets the report's bytes whole; with standard error closed the code stays.
        with tempfile.TemporaryFile() as file:
            code = subprocess.run(probe("check-present"), stdout=subprocess.DEVNULL, stderr=file,
                                  stdin=subprocess.DEVNULL, env=wine_env(),
                                  timeout=HANG_SECONDS).returncode
            file.seek(0)
            self.assertEqual((code, file.read()), (7, report(7, site=44)))
        closed = subprocess.run(probe("check-present"), stdout=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, env=wine_env(), timeout=HANG_SECONDS,
                                preexec_fn=lambda: os.close(2))
        self.assertEqual(closed.returncode, 7)

    def test_console_events_handed_to_the_handler(self):
        table = [("ctrl-c", 9), ("ctrl-break", 9), ("close", 13), ("logoff", 13),
                 ("shutdown", 13)]
        for event, code in table:
            with self.subTest(event=event):
                self.assertEqual(run(probe("console-event", event)), (code, report(code)))

    def test_ctrl_c_sent_to_the_process(self):
        waiting = spawn(probe("wait"), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        env=wine_env())
        try:
            self.assertEqual(waiting.stdout.readline(), b"ready\r\n")
            os.kill(waiting.pid, signal.SIGINT)
            _, stderr = waiting.communicate(timeout=HANG_SECONDS)
        finally:
            stop(waiting)
        self.assertEqual((waiting.returncode, stderr), (9, report(9)))


class GameStartupTest(unittest.TestCase):
    """The game on SDL's dummy video driver, which counts as an open screen."""

    def run_game(self, forms):
        with tempfile.TemporaryDirectory(prefix="pw-w-") as folder:
            source = Path(required_env("PILEWORK_ASSETS"))
            for file in PICTURE_FILES:
                form = forms.get(file, "good")
                if form == "good":
                    shutil.copyfile(source / file, Path(folder) / file)
                elif form == "empty":
                    (Path(folder) / file).write_bytes(b"")
                elif form == "text":
                    (Path(folder) / file).write_text("a note where the picture should be\n")
                elif form == "short":
                    (Path(folder) / file).write_bytes((source / file).read_bytes()[:2000])
                elif form == "folder":
                    (Path(folder) / file).mkdir()
            env = wine_env(SDL_VIDEODRIVER="dummy")
            return run(wine_command(required_env("PILEWORK_EXE")), cwd=folder, env=env)

    def test_broken_pictures_end_with_one_report(self):
        sites = {"bl.bmp": 25, "br.bmp": 27, "tl.bmp": 30, "tr.bmp": 32}
        table = [({file: "missing"}, 2, site) for file, site in sites.items()]
        table += [
            ({"bl.bmp": "missing", "tr.bmp": "missing"}, 2, 25),  # only the first is reported
            ({"br.bmp": "empty"}, 3, 27),
            ({"tl.bmp": "text"}, 3, 30),
            ({"tr.bmp": "short"}, 3, 32),
            ({"bl.bmp": "folder"}, 3, 25),
        ]
        for forms, code, site in table:
            with self.subTest(forms=forms):
                self.assertEqual(self.run_game(forms), (code, report(code, site=site)))

    def test_good_pictures_keep_the_game_running(self):
        # A windowed program has no console, so no console event reaches it: it is stopped here
        # from outside, and it must have written nothing meanwhile.
        with tempfile.TemporaryDirectory(prefix="pw-w-") as folder:
            for file in PICTURE_FILES:
                shutil.copyfile(Path(required_env("PILEWORK_ASSETS")) / file,
                                Path(folder) / file)
            with open(Path(folder) / "err", "w+b") as err:
                game = spawn(wine_command(required_env("PILEWORK_EXE")), cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=err,
                             env=wine_env(SDL_VIDEODRIVER="dummy"))
                try:
                    time.sleep(3)
                    if game.poll() is not None:
                        err.seek(0)
                        self.fail(f"the game ended with good pictures: code {game.returncode}, "
                                  f"{err.read()!r}")
                finally:
                    stop(game)
                err.seek(0)
                self.assertEqual(err.read(), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
