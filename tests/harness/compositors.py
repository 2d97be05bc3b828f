"""Wayland compositors for the game: weston's headless backend, which announces no seat, and the
desktops players run, each nested in a Desktop's X server so that xdotool drives it: sway,
mutter and KWin.

Each stands in for the desktop that a Game runs on: its env names the compositor's socket and
no X display, so the game comes up on SDL's wayland driver; capture() gives the game's field as
the compositor shows it, and point() moves the pointer over a place of the field. A compositor
that cannot be started on this machine raises Unavailable with the reason, for the test to skip.
"""

import contextlib
import json
import os
import pwd
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
from pathlib import Path

from harness.checks import Failure, wait_until
from harness.field import SCREEN_H, SCREEN_W
from harness.processes import spawn, stop
from harness.shots import Shot, parse_png

OUTPUT_W, OUTPUT_H = 1024, 768  # every compositor's output, in pixels
START_SECONDS = 30  # a compositor's start-up, on a loaded machine


class Unavailable(Exception):
    """The compositor cannot be started here; the message says why."""


def field_in(shot):
    """The top-left corner of the game's field in a shot of the output: a rectangle of the
    field's size, black all over, with something else just outside each of its four sides (the
    compositor's background, a border or a title bar). None while there is none."""
    black_run = bytes(SCREEN_W * 3)
    for y in range(1, shot.height - SCREEN_H):
        at = 0
        while (x3 := shot.row(y).find(black_run, at)) >= 0:
            at = x3 + 3
            if x3 % 3:
                continue
            x = x3 // 3
            if (0 < x < shot.width - SCREEN_W
                    and shot.row(y - 1, x, x + SCREEN_W) != black_run
                    and shot.row(y + SCREEN_H, x, x + SCREEN_W) != black_run
                    and all(shot.row(y + r, x, x + SCREEN_W) == black_run
                            for r in range(SCREEN_H))
                    and any(shot.pixel(x - 1, y + r) != (0, 0, 0) for r in range(SCREEN_H))
                    and any(shot.pixel(x + SCREEN_W, y + r) != (0, 0, 0)
                            for r in range(SCREEN_H))):
                return x, y
            break  # a row of the output has no room for a second run of the field's width
    return None


def weston_window_place(env):
    """The top-left corner of the game's window in weston's scene graph (in units of its
    outputs, a client of weston --debug on the environment's socket may read it); None while
    weston shows no such window at the field's size."""
    try:
        done = subprocess.run(["weston-debug", "scene-graph"], env=env, capture_output=True,
                              text=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("weston-debug did not finish in 10 s")
    found = re.search(r"top-level window 'pilework'.*\n\s*position: \((-?\d+), (-?\d+)\) -> "
                      r"\((-?\d+), (-?\d+)\)", done.stdout)
    if not found:
        return None
    x0, y0, x1, y1 = map(int, found.groups())
    return (x0, y0) if (x1 - x0, y1 - y0) == (SCREEN_W, SCREEN_H) else None


def crop(shot, x, y, width=SCREEN_W, height=SCREEN_H):
    return Shot(width, height, b"".join(shot.row(y + r, x, x + width) for r in range(height)))


def answers(socket_path):
    """Whether a Wayland compositor answers a round trip on the socket within a second: one that
    has made its socket can still be starting, and would not answer the game in time either."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(1)
        try:
            connection.connect(str(socket_path))
            # wl_display.sync (object 1, request 0, 12 bytes) with the callback as object 2.
            connection.sendall(struct.pack("<III", 1, 12 << 16, 2))
            got = b""
            while True:
                chunk = connection.recv(4096)
                if not chunk:
                    return False
                got += chunk
                while len(got) >= 8:
                    target, size = struct.unpack("<II", got[:8])
                    if target == 2:
                        return True  # the callback's done
                    got = got[max(size >> 16, 8):]
        except OSError:
            return False


def all_threads_ended(pid):
    """Whether every thread of process `pid` (not our child) has ended. Its main thread turns
    zombie at once when the process is killed, but its connections stay open until the last of
    its threads has ended, which on a loaded machine can take seconds for a compositor."""
    try:
        tasks = list(Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return True
    for task in tasks:
        try:
            state = (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if state not in ("Z", "X"):
            return False
    return True


class Compositor:
    """What the compositors share: their processes stop with the object, the game's environment,
    and finding and reading back the game's field."""

    name = "compositor"

    def __init__(self):
        self._stack = contextlib.ExitStack()
        self.field = None  # the top-left corner of the game's field in the output
        self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stack.close()

    @classmethod
    def started(cls, *args):
        """The compositor, started; what its start-up left running is stopped when it fails."""
        compositor = cls.__new__(cls)
        try:
            compositor.__init__(*args)
        except BaseException:
            if hasattr(compositor, "_stack"):
                compositor._stack.close()
            raise
        return compositor

    def _start(self, args, log_path, env, **kwargs):
        log = open(log_path, "wb")
        self._stack.callback(log.close)
        self._log_path = log_path
        try:
            self.process = spawn(args, stdout=log, stderr=log, env=env, **kwargs)
        except OSError as error:
            raise Unavailable(f"{self.name} cannot be run: {error}")
        self._stack.callback(stop, self.process)
        self._stack.callback(self._end_compositor)
        self.compositor_pid = self.process.pid

    def _end_compositor(self):
        """Ends the compositor itself where it runs under a bus runner: the runner's end does not
        end every compositor (a KWin left behind spun on a core for good)."""
        if self.compositor_pid == self.process.pid or all_threads_ended(self.compositor_pid):
            return
        for ending in (signal.SIGTERM, signal.SIGKILL):
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.compositor_pid, ending)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if all_threads_ended(self.compositor_pid):
                    return
                time.sleep(0.05)

    def log(self):
        try:
            return Path(self._log_path).read_text(errors="replace")[-2000:]
        except OSError:
            return "(no log)"

    def _wait_ready(self, probe, what):
        """Waits for probe() to give something; Unavailable when the compositor ends first or
        does not get there in time."""
        deadline = time.monotonic() + START_SECONDS
        while True:
            if self.process.poll() is not None:
                raise Unavailable(f"{self.name} ended at start-up (exit code "
                                  f"{self.process.returncode}): {self.log()}")
            found = probe()
            if found:
                return found
            if time.monotonic() >= deadline:
                raise Unavailable(f"{self.name} did not show {what} in {START_SECONDS} s: "
                                  f"{self.log()}")
            time.sleep(0.1)

    def _program_under(self, command):
        """The pid of the child named `command` of the process started (a session bus runner
        starts the compositor beside the bus); None while there is none."""
        try:
            children = Path(f"/proc/{self.process.pid}/task/{self.process.pid}/children")
            for pid in children.read_text().split():
                if Path(f"/proc/{pid}/comm").read_text().strip() == command[:15]:
                    return int(pid)
        except OSError:
            pass
        return None

    def kill(self):
        """Kills the compositor itself and waits until it has gone."""
        os.kill(self.compositor_pid, signal.SIGKILL)
        if self.compositor_pid == self.process.pid:
            self.process.wait(10)
        else:
            wait_until(lambda: all_threads_ended(self.compositor_pid), 10, f"{self.name} to end")

    def output_shot(self):
        raise NotImplementedError

    def find_field(self, game):
        """Waits for the game's empty field, black all over, and notes where it lies."""
        def field():
            if not game.running():
                raise Failure(f"the game ended: {game.describe_end()}")
            return field_in(self.output_shot())
        self.field = wait_until(field, 20, f"the game's black field in {self.name}'s output",
                                interval=0.2)

    def capture(self, _window=None):
        """The game's field as the output shows it."""
        return crop(self.output_shot(), *self.field)


class HeadlessWeston(Compositor):
    """weston's headless backend with its software renderer: an output and no seat, as a kiosk
    display has. Its screenshots (allowed to any client with --debug) show the output."""

    name = "headless weston"
    SOCKET = "pilework-headless"

    def __init__(self, env, home):
        super().__init__()
        for tool in ("weston", "weston-screenshooter", "weston-debug"):
            if shutil.which(tool) is None:
                raise Unavailable(f"{tool} is not installed")
        self.home = Path(home)
        self._start(["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                     "--no-config", f"--socket={self.SOCKET}", f"--width={OUTPUT_W}",
                     f"--height={OUTPUT_H}"], self.home / "weston-headless.log", env)
        path = Path(env["XDG_RUNTIME_DIR"]) / self.SOCKET
        self._wait_ready(lambda: path.exists() and answers(path), "an answer on its socket")
        self.env = {k: v for k, v in env.items() if k != "DISPLAY"}
        self.env["WAYLAND_DISPLAY"] = self.SOCKET

    def find_field(self, game):
        """The game's field where weston's scene graph puts the game's window. Captures of this
        output are slow on a loaded machine, and the field is black all over only until the
        first piece comes in, two seconds after the start: a search for it could miss it."""
        def field():
            if not game.running():
                raise Failure(f"the game ended: {game.describe_end()}")
            return weston_window_place(self.env)
        self.field = wait_until(field, 20, f"the game's window in {self.name}'s scene graph",
                                interval=0.2)

    def output_shot(self):
        folder = Path(tempfile.mkdtemp(prefix="shot-", dir=self.home))
        try:
            done = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env,
                                  capture_output=True, timeout=10)
            files = sorted(folder.glob("*.png"))
            if done.returncode != 0 or not files:
                raise Failure(f"weston-screenshooter failed: {done.stderr!r}")
            return parse_png(files[0].read_bytes())
        except subprocess.TimeoutExpired:
            raise Failure("weston-screenshooter did not finish in 10 s")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class NestedDesktop(Compositor):
    """A desktop compositor whose output is a window of the Desktop's X server."""

    def __init__(self, desktop):
        super().__init__()
        self.desktop = desktop
        self.output = None  # the output's X window

    def _find_output(self):
        """The compositor's output window: the X window of the output's size (the window
        manager's frame is larger). Found through the window tree, since xdotool matches
        neither the name nor the class that some of these compositors give it."""
        def output():
            done = subprocess.run(["xwininfo", "-root", "-tree"], env=self.desktop.env,
                                  capture_output=True, text=True, timeout=10)
            for line in done.stdout.splitlines():
                found = re.match(r"\s*(0x[0-9a-f]+) .*\)\s+(\d+)x(\d+)\+", line)
                if found and (int(found[2]), int(found[3])) == (OUTPUT_W, OUTPUT_H):
                    return int(found[1], 16)
            return None
        self.output = self._wait_ready(output, "its output window")
        self.desktop.activate(self.output)
        self.park_pointer()

    def park_pointer(self):
        # The pointer rests in a corner of the background, away from the game's field.
        self.desktop.xdotool("mousemove", "--window", self.output, OUTPUT_W - 6, OUTPUT_H - 6)

    def output_shot(self):
        return self.desktop.capture(self.output)

    def find_field(self, game):
        # A pointer left over the field by an earlier game would show in it.
        self.park_pointer()
        super().find_field(game)

    def point(self, x, y):
        """Moves the pointer over field position (x, y)."""
        self.desktop.xdotool("mousemove", "--window", self.output, self.field[0] + x,
                             self.field[1] + y)

    def keys(self, *names):
        self.desktop.activate(self.output)
        self.desktop.xdotool("key", "--delay", 20, *names)

    def game_env(self, socket_path):
        env = {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}
        env["WAYLAND_DISPLAY"] = str(socket_path)
        return env


def _unprivileged_user():
    """(setpriv's arguments, uid, gid) to run a program as an unprivileged user when the tests run
    as root; ([], None, None) otherwise."""
    if os.geteuid() != 0:
        return [], None, None
    if shutil.which("setpriv") is None:
        raise Unavailable("running as root, and setpriv (util-linux) is not installed")
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        raise Unavailable("running as root, and there is no user nobody")
    return (["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups"],
            user.pw_uid, user.pw_gid)


class Sway(NestedDesktop):
    """sway on its X11 backend with the software renderer. sway refuses to run as root, so as
    root it runs as nobody, in a folder and runtime folder of that user's; the game, as root,
    still reaches its socket by its path."""

    name = "sway"

    def __init__(self, desktop):
        super().__init__(desktop)
        if shutil.which("sway") is None:
            raise Unavailable("sway is not installed")
        prefix, uid, gid = _unprivileged_user()
        folder = Path(self._stack.enter_context(tempfile.TemporaryDirectory(prefix="pw-sway-")))
        folder.chmod(0o755)
        runtime = folder / "runtime"
        runtime.mkdir(mode=0o700)
        config = folder / "config"
        # No bar, no X clients, a background that is not black; floating windows keep a border.
        config.write_text("output * bg #305070 solid_color\nxwayland disable\n")
        config.chmod(0o644)
        if uid is not None:
            os.chown(runtime, uid, gid)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(folder),
               "DISPLAY": desktop.display, "XDG_RUNTIME_DIR": str(runtime),
               "WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1"}
        self._start([*prefix, "sway", "--config", str(config)], desktop.home / "sway.log", env)
        self.socket = self._wait_ready(
            lambda: next((p for p in runtime.glob("wayland-*") if p.is_socket() and answers(p)),
                         None), "an answer on its socket")
        self.ipc = self._wait_ready(
            lambda: next((p for p in runtime.glob("sway-ipc.*.sock") if p.is_socket()), None),
            "its control socket")
        self._find_output()
        self.env = self.game_env(self.socket)

    def game_node(self):
        """sway's node of the game's window, from its tree: None while there is none."""
        done = subprocess.run(["swaymsg", "--socket", str(self.ipc), "--raw", "-t", "get_tree"],
                              capture_output=True, text=True, timeout=10)
        if done.returncode != 0:
            raise Failure(f"swaymsg failed: {done.stderr.strip()}")
        nodes = [json.loads(done.stdout)]
        while nodes:
            node = nodes.pop()
            if node.get("app_id") == "pilework":
                return node
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None


class Mutter(NestedDesktop):
    """mutter nested on the X server, a Wayland compositor only (no Xwayland), on a session bus of
    its own."""

    name = "mutter"
    SOCKET = "pilework-mutter"

    def __init__(self, desktop):
        super().__init__(desktop)
        for tool in ("mutter", "dbus-run-session"):
            if shutil.which(tool) is None:
                raise Unavailable(f"{tool} is not installed")
        env = {**desktop.env, "MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{OUTPUT_W}x{OUTPUT_H}"}
        self._start(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                     "--wayland-display", self.SOCKET], desktop.home / "mutter.log", env)
        path = Path(desktop.env["XDG_RUNTIME_DIR"]) / self.SOCKET
        self.compositor_pid = self._wait_ready(
            lambda: path.exists() and answers(path) and self._program_under("mutter"),
            "an answer on its socket")
        self._find_output()
        self.env = self.game_env(self.SOCKET)


class KWin(NestedDesktop):
    """KWin's X11 windowed backend, a Wayland compositor only, on a session bus of its own. The
    installed binary carries a file capability that makes it fail to start as root; a plain copy
    of it, under the same name, runs. Its background is black, as the game's field is, so the
    field is found where KWin says the game's window is: a script of KWin's own, loaded through
    the session bus, prints the window's place, size and whether it may be maximised."""

    name = "KWin"
    SOCKET = "pilework-kwin"
    SCRIPT = """var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {
  var w = windows[i];
  if (w.resourceClass != "pilework") continue;
  var g = w.bufferGeometry || w.frameGeometry;
  print("MARK " + g.x + " " + g.y + " " + g.width + " " + g.height + " " + w.maximizable);
}
"""

    def __init__(self, desktop):
        super().__init__(desktop)
        installed = shutil.which("kwin_wayland")
        for tool, found in (("kwin_wayland", installed),
                            ("dbus-run-session", shutil.which("dbus-run-session")),
                            ("dbus-send", shutil.which("dbus-send"))):
            if found is None:
                raise Unavailable(f"{tool} is not installed")
        self.folder = Path(self._stack.enter_context(
            tempfile.TemporaryDirectory(prefix="pw-kwin-")))
        program = self.folder / "kwin_wayland"
        shutil.copyfile(installed, program)
        program.chmod(0o755)
        self.bus_file = self.folder / "bus"
        self.scripts = 0
        # Drawn by the processor: no OpenGL to fail and fall back from.
        env = {**desktop.env, "KWIN_COMPOSE": "Q"}
        command = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}; exec {program} '
                   f"--x11-display {desktop.display} --socket {self.SOCKET} --width {OUTPUT_W} "
                   f"--height {OUTPUT_H} --no-lockscreen --no-global-shortcuts --no-kactivities")
        self._start(["dbus-run-session", "--", "sh", "-c", command], desktop.home / "kwin.log",
                    env)
        path = Path(desktop.env["XDG_RUNTIME_DIR"]) / self.SOCKET
        self.compositor_pid = self._wait_ready(
            lambda: path.exists() and answers(path) and self._program_under("kwin_wayland"),
            "an answer on its socket")
        self._find_output()
        self.env = self.game_env(self.SOCKET)

    def _bus(self, *args):
        env = {**self.desktop.env,
               "DBUS_SESSION_BUS_ADDRESS": self.bus_file.read_text().strip()}
        done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                               "/Scripting", *args], env=env, capture_output=True, text=True,
                              timeout=10)
        if done.returncode != 0:
            raise Failure(f"dbus-send {' '.join(args)} failed: {done.stderr.strip()}")

    def game_window(self):
        """(x, y, width, height, maximisable) of the game's window as KWin holds it; None while
        KWin has no such window or cannot be asked yet."""
        self.scripts += 1
        mark = f"pilework-window-{self.scripts}"
        script = self.folder / f"{mark}.js"
        script.write_text(self.SCRIPT.replace("MARK", mark))
        try:
            self._bus("org.kde.kwin.Scripting.loadScript", f"string:{script}", f"string:{mark}")
            self._bus("org.kde.kwin.Scripting.start")
        except Failure:
            return None  # KWin's scripting is not on the bus yet

        def printed():
            for line in Path(self._log_path).read_text(errors="replace").splitlines():
                if f"{mark} " in line:
                    words = line.split(f"{mark} ", 1)[1].split()
                    return (*map(int, words[:4]), words[4] == "true")
            return None
        with contextlib.suppress(Failure):
            return wait_until(printed, 2, "KWin's script to print the window")
        return None

    def find_field(self, game):
        def window():
            if not game.running():
                raise Failure(f"the game ended: {game.describe_end()}")
            return self.game_window()
        x, y, _width, _height, _maximisable = wait_until(window, 20, "the game's window in KWin")
        self.field = (x, y)
