"""A virtual desktop for the window tests: an X server of its own (Xvfb) with a window manager
(openbox), driven and read through xdotool and xwd. Everything it starts stops with it."""

import contextlib
import os
import re
import select
import subprocess
import tempfile
import time
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.processes import base_env, require_tools, spawn, stop
from harness.shots import parse_xwd


class Desktop:
    """A virtual X server with a window manager, as a desktop has: title bars, focus, close;
    with window_manager=False a bare server, where no one answers a window's requests.

    Use as a context manager; everything it started is stopped on exit."""

    def __init__(self, width=1280, height=1024, server_args=(), window_manager=True):
        require_tools("Xvfb", "xdotool", "xwd", "xprop",
                      *(("openbox",) if window_manager else ()))
        self._stack = contextlib.ExitStack()
        try:
            self.home = Path(self._stack.enter_context(
                tempfile.TemporaryDirectory(prefix="pw-x-")))
            self.env = base_env(self.home)
            self.display = self._start_server(width, height, server_args)
            self.env["DISPLAY"] = self.display
            if window_manager:
                self._start_window_manager()
        except BaseException:
            self._stack.close()
            raise

    def _start_server(self, width, height, server_args):
        read_end, write_end = os.pipe()
        log = open(self.home / "xvfb.log", "wb")
        self._stack.callback(log.close)
        # -displayfd lets the server pick a free display, so tests can run side by side.
        server = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                        f"{width}x{height}x24", "-nolisten", "tcp", "-noreset", *server_args],
                       pass_fds=(write_end,), stdout=log, stderr=log, env=self.env)
        self._stack.callback(stop, server)
        self.server = server  # the X server process, for tests that take the display away
        os.close(write_end)
        text = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not text.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or server.poll() is not None:
                    raise Failure(f"Xvfb did not start: {self._log('xvfb.log')}")
                ready, _, _ = select.select([pipe], [], [], remaining)
                if ready:
                    chunk = pipe.read(64)
                    if not chunk:
                        raise Failure(f"Xvfb did not start: {self._log('xvfb.log')}")
                    text += chunk
        return ":" + text.decode().strip()

    def _start_window_manager(self):
        ready = self.home / "wm-ready"
        log = open(self.home / "openbox.log", "wb")
        self._stack.callback(log.close)
        # openbox runs the start-up command once it manages the screen.
        wm = spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                   stdout=log, stderr=log, env=self.env)
        self._stack.callback(stop, wm)
        wait_until(lambda: ready.exists() or wm.poll() is not None, 20, "openbox to start")
        check(wm.poll() is None, f"openbox ended: {self._log('openbox.log')}")

    def _log(self, name):
        try:
            return (self.home / name).read_text(errors="replace")[-2000:]
        except OSError:
            return "(no log)"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def xdotool(self, *args, timeout=10, check_rc=True):
        """Runs xdotool on this display and returns its output."""
        try:
            done = subprocess.run(["xdotool", *map(str, args)], env=self.env, timeout=timeout,
                                  capture_output=True, text=True)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {' '.join(map(str, args))} did not finish in {timeout} s")
        if check_rc and done.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))} failed: {done.stderr.strip()}")
        return done.stdout

    def visible_windows(self, name_pattern):
        out = self.xdotool("search", "--onlyvisible", "--name", name_pattern, check_rc=False)
        return [int(w) for w in out.split()]

    def active_window(self):
        out = self.xdotool("getactivewindow", check_rc=False).strip()
        return int(out) if out.isdigit() else None

    def activate(self, window):
        """Gives the window focus through the window manager and waits until it has it."""
        def active():
            if self.active_window() == window:
                return True
            self.xdotool("windowactivate", window, check_rc=False, timeout=5)
            return False
        wait_until(active, 10, f"window {window} to become active", interval=0.2)

    def geometry(self, window):
        """(x, y, width, height) of a window on the root, as the window manager placed it."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def size_limits(self, window):
        """The window's ((minimum width, height), (maximum width, height)) from its size hints
        (WM_NORMAL_HINTS); None for a limit the window does not give."""
        try:
            done = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], env=self.env,
                                  capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("xprop did not finish in 10 s")
        found = dict(re.findall(r"program specified (minimum|maximum) size: (\d+ by \d+)",
                                done.stdout))
        return tuple(tuple(map(int, found[k].split(" by "))) if k in found else None
                     for k in ("minimum", "maximum"))

    def capture(self, window):
        """The window's client area as a Shot."""
        try:
            done = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env,
                                  capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("xwd did not finish in 10 s")
        if done.returncode != 0:
            raise Failure(f"xwd failed: {done.stderr.decode(errors='replace').strip()}")
        return parse_xwd(done.stdout)
