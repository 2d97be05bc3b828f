"""The real game on a virtual desktop: started in a scratch folder with copies of its pictures,
its standard streams captured, driven by real pointer and key events (XTEST) and read back
through the desktop's captures."""

import contextlib
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.field import PICTURE_FILES, SCREEN_H, SCREEN_W
from harness.processes import executable, required_env, spawn, stop
from harness.wine import program_command

POLL_SETTLE = 0.15  # seconds for the game to poll a pointer event on its own: many frames


class Game:
    """The real executable, started in a scratch folder that holds copies of the pictures, with
    its standard streams captured. Use as a context manager; the game is stopped on exit if it
    still runs."""

    def __init__(self, desktop, name="pilework", pass_fds=()):
        self.desktop = desktop
        self._pass_fds = pass_fds  # descriptors the game inherits, as WAYLAND_SOCKET's
        self._stack = contextlib.ExitStack()
        try:
            self._start(name)
        except BaseException:
            self._stack.close()
            raise

    def _start(self, name):
        self.folder = Path(self._stack.enter_context(tempfile.TemporaryDirectory(prefix="pw-g-")))
        source = Path(required_env("PILEWORK_ASSETS"))
        for file in PICTURE_FILES:
            if not (source / file).is_file():
                raise Failure(f"picture {source / file} is missing")
            shutil.copyfile(source / file, self.folder / file)
        exe = executable()
        if exe.name != name:
            # The title comes from the executable's file name: run a copy under the new name.
            shutil.copy2(exe, self.folder / name)
            exe = self.folder / name
        self.stdout = open(self.folder / "stdout.txt", "w+b")
        self.stderr = open(self.folder / "stderr.txt", "w+b")
        self._stack.callback(self.stdout.close)
        self._stack.callback(self.stderr.close)
        self.started = time.monotonic()
        self.process = spawn(program_command(exe), cwd=self.folder, stdout=self.stdout,
                             stderr=self.stderr, env=self.desktop.env, pass_fds=self._pass_fds)
        self._stack.callback(stop, self.process)
        self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def running(self):
        return self.process.poll() is None

    def error_output(self):
        self.stderr.flush()
        return (self.folder / "stderr.txt").read_bytes()

    def describe_end(self):
        return f"exit code {self.process.returncode}, stderr {self.error_output()!r}"

    def find_window(self, title="pilework", timeout=20):
        """Waits for the game's window, shown with the given title, and returns its id."""
        pattern = f"^{title}$"

        def found():
            if not self.running():
                raise Failure(f"the game ended before its window showed: {self.describe_end()}")
            windows = self.desktop.visible_windows(pattern)
            return windows[0] if windows else None
        self.window = wait_until(found, timeout, f"a window titled {title!r}", interval=0.1)
        return self.window

    def capture(self):
        if not self.running():
            raise Failure(f"the game ended: {self.describe_end()}")
        return self.desktop.capture(self.window)

    def focus(self):
        self.desktop.activate(self.window)

    # Real pointer and key events (XTEST), relative to the game window.
    def move_to(self, x, y):
        check(0 <= x < SCREEN_W and 0 <= y < SCREEN_H, f"pointer target ({x}, {y}) off window")
        self.desktop.xdotool("mousemove", "--window", self.window, x, y)

    def press(self, button):
        self.desktop.xdotool("mousedown", button)

    def press_at(self, x, y, button=1):
        """Moves the pointer to (x, y) and presses there. The game polls the mouse once per
        frame and nothing on screen shows a poll, so each step is given a few frames to be seen
        on its own: a press polled together with the move would act where the move ended and
        carry the piece by the move."""
        self.move_to(x, y)
        time.sleep(POLL_SETTLE)
        self.press(button)
        time.sleep(POLL_SETTLE)

    def release(self, button):
        self.desktop.xdotool("mouseup", button)

    def keys(self, *names):
        self.desktop.xdotool("key", "--delay", 20, *names)

    def wait_end(self, timeout):
        """Waits for the game to end; returns (exit code, standard error bytes)."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game was still running {timeout:g} s later")
        return code, self.error_output()

    def expect_clean_end(self, timeout=10):
        code, err = self.wait_end(timeout)
        check(code == 0 and err == b"", f"expected exit code 0 and no report, got {code} and "
              f"{err!r}")
