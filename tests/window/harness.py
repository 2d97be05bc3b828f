"""Shared harness for the process and window tests of Pilework.

A window test starts its own virtual X server with a small window manager, runs the real game
in a scratch working directory, drives it with real pointer and key events (xdotool) and reads
the window back as pixels (xwd). Every wait is bounded; everything started here is torn down
at the end, and dies with the harness if the harness itself is killed.

Python 3 standard library only. Needs Xvfb, openbox, xdotool and xwd (scripts/setup.sh --test).
"""

import contextlib
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from dataclasses import dataclass
from pathlib import Path

SCREEN_W, SCREEN_H = 800, 600

# The four kinds of piece: picture file and the size of the image the game loads it into.
KINDS = {
    "BottomLeft": ("bl.bmp", 122, 133),
    "BottomRight": ("br.bmp", 104, 113),
    "TopLeft": ("tl.bmp", 118, 129),
    "TopRight": ("tr.bmp", 126, 155),
}
PICTURE_FILES = [kind[0] for kind in KINDS.values()]
FLOOR_Y = 600
POLL_SETTLE = 0.15  # seconds for the game to poll a pointer event on its own: many frames


class Failure(Exception):
    """A check that did not hold; the message says what was expected and what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what, interval=0.05):
    """Calls probe until it returns something truthy and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def run_tests(tests, setup=None):
    """Runs each test function in order, prints one line per test and the closing count line,
    and exits non-zero when any test failed. `setup`, when given, makes the context manager
    that the tests run in; when it cannot be set up, every test fails with its reason."""
    passed = failed = 0
    with contextlib.ExitStack() as stack:
        reason = None
        if setup:
            try:
                stack.enter_context(setup())
            except Failure as failure:
                reason = failure
        for test in tests:
            name = test.__name__
            start = time.monotonic()
            try:
                if reason:
                    raise Failure(f"cannot run: {reason}")
                test()
            except Failure as failure:
                failed += 1
                print(f"FAIL {name}: {failure}", flush=True)
                continue
            except Exception:  # a harness fault fails the test, it does not stop the run
                failed += 1
                print(f"FAIL {name}: unexpected error\n{traceback.format_exc()}", flush=True)
                continue
            passed += 1
            print(f"PASS {name} ({time.monotonic() - start:.1f} s)", flush=True)
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


def required_env(name):
    value = os.environ.get(name)
    if not value:
        raise Failure(f"{name} is not set; run this test through ctest")
    return value


def executable():
    """The game under test, from PILEWORK_EXE."""
    exe = Path(required_env("PILEWORK_EXE")).resolve()
    check(exe.is_file(), f"the game {exe} has not been built")
    return exe


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise Failure(f"missing {' '.join(missing)}; install them with scripts/setup.sh --test")


# --- Child processes ------------------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: if the harness dies, even by SIGKILL from a test timeout,
    # the child gets SIGKILL too, so no X server or game outlives the test.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_die_with_parent, stdin=subprocess.DEVNULL, **kwargs)


def stop(process, grace=2.0):
    """Ends a process that this harness started and reaps it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def base_env(home):
    """A clean environment for a child: its own HOME and XDG folders, no display of the host."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY")}
    runtime = Path(home) / "runtime"
    for sub in ("config", "cache", "data"):
        (Path(home) / sub).mkdir(exist_ok=True)
    runtime.mkdir(mode=0o700, exist_ok=True)
    env.update(HOME=str(home), XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache",
               XDG_DATA_HOME=f"{home}/data", XDG_RUNTIME_DIR=str(runtime))
    return env


# --- The virtual desktop --------------------------------------------------------------------


class Desktop:
    """A virtual X server with a window manager, as a desktop has: title bars, focus, close.

    Use as a context manager; everything it started is stopped on exit."""

    def __init__(self, width=1280, height=1024):
        require_tools("Xvfb", "openbox", "xdotool", "xwd")
        self._stack = contextlib.ExitStack()
        self.home = Path(self._stack.enter_context(tempfile.TemporaryDirectory(prefix="pw-x-")))
        self.env = base_env(self.home)
        self.display = self._start_server(width, height)
        self.env["DISPLAY"] = self.display
        self._start_window_manager()

    def _start_server(self, width, height):
        read_end, write_end = os.pipe()
        log = open(self.home / "xvfb.log", "wb")
        self._stack.callback(log.close)
        # -displayfd lets the server pick a free display, so tests can run side by side.
        server = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                        f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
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


# --- The game under test --------------------------------------------------------------------


class Game:
    """The real executable, started in a scratch folder that holds copies of the pictures, with
    its standard streams captured. Use as a context manager; the game is stopped on exit if it
    still runs."""

    def __init__(self, desktop, name="pilework"):
        self.desktop = desktop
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
        self.process = spawn([str(exe)], cwd=self.folder, stdout=self.stdout,
                             stderr=self.stderr, env=self.desktop.env)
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


# --- Pixels ---------------------------------------------------------------------------------


class Shot:
    """A picture of the client area: rows of 3-byte RGB pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def is_black(self):
        return self.rgb.count(0) == len(self.rgb)


def parse_xwd(data):
    """Decodes an xwd dump (ZPixmap, 24 or 32 bits per pixel, byte-wide channel masks)."""
    check(len(data) >= 100, "xwd output is too short")
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask,
     blue_mask, _bits_rgb, _map_entries, ncolors) = header[:20]
    check(pixmap_format == 2, f"xwd pixmap format {pixmap_format}, expected ZPixmap")
    check(bits_per_pixel in (24, 32), f"xwd with {bits_per_pixel} bits per pixel")
    offset = header_size + 12 * ncolors
    bpp = bits_per_pixel // 8
    check(len(data) >= offset + bytes_per_line * height, "xwd pixel data is cut short")

    def byte_of(mask):
        shift = (mask & -mask).bit_length() - 1
        check(mask >> shift == 0xFF and shift % 8 == 0, f"xwd channel mask {mask:#x}")
        index = shift // 8
        return index if byte_order == 0 else bpp - 1 - index

    channels = [byte_of(m) for m in (red_mask, green_mask, blue_mask)]
    rows = bytearray()
    for y in range(height):
        start = offset + y * bytes_per_line
        rows += data[start:start + width * bpp]
    rgb = bytearray(width * height * 3)
    for out, index in enumerate(channels):
        rgb[out::3] = rows[index::bpp]
    return Shot(width, height, rgb)


def write_png(path, shot):
    """Writes a Shot as an 8-bit RGB PNG."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + shot.row(y) for y in range(shot.height))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(png)


# --- Pictures -------------------------------------------------------------------------------


def write_bmp(path, width, height, colour=(40, 90, 160)):
    """Writes a plain 24-bit BMP, bottom row first, of one colour."""
    row = bytes(colour[::-1]) * width
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0,
                       0)
    Path(path).write_bytes(header + info + pixels)


def read_bmp(path):
    """Reads an uncompressed (or standard-mask) 8, 24 or 32-bit BMP into (width, height, rows),
    rows top first, each a list of (r, g, b) tuples."""
    data = Path(path).read_bytes()
    check(data[:2] == b"BM" and len(data) >= 54, f"{path} is not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    info_size, width, height, _planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    check(info_size >= 40 and compression in (0, 3) and bits in (8, 24, 32),
          f"{path}: BMP form (header {info_size}, {bits} bits, compression {compression}) "
          "not read by the test harness")
    if compression == 3:
        masks = struct.unpack_from("<3I", data, 54)
        check(masks == (0xFF0000, 0xFF00, 0xFF), f"{path}: channel masks {masks}")
    palette = []
    if bits == 8:
        colours = struct.unpack_from("<I", data, 46)[0] or 256
        start = 14 + info_size
        palette = [(data[start + 4 * i + 2], data[start + 4 * i + 1], data[start + 4 * i])
                   for i in range(colours)]
    rows_h = abs(height)
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for r in range(rows_h):
        source = r if height < 0 else rows_h - 1 - r
        start = offset + source * stride
        line = data[start:start + stride]
        check(len(line) == stride, f"{path} ends early")
        if bits == 8:
            rows.append([palette[v] for v in line[:width]])
        else:
            step = bits // 8
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * step, step)])
    return width, rows_h, rows


KEY_COLOUR = (255, 0, 255)


@dataclass
class Picture:
    """A piece's image as the game draws it: the file's top-left part cut to the image size;
    key-coloured pixels, and pixels the file does not reach, are not drawn."""

    kind: str
    width: int
    height: int
    rows: list  # per row: bytes of 3-byte RGB
    opaque: list  # per row: list of bool
    anchors: list  # (row, column, bytes): short distinctive runs of opaque pixels

    @classmethod
    def load(cls, folder, kind):
        file, width, height = KINDS[kind]
        fw, fh, file_rows = read_bmp(Path(folder) / file)
        rows, opaque = [], []
        for r in range(height):
            pixels = file_rows[r][:width] if r < fh else []
            pixels = pixels + [KEY_COLOUR] * (width - len(pixels))
            rows.append(b"".join(bytes(p) for p in pixels))
            opaque.append([p != KEY_COLOUR for p in pixels])
        picture = cls(kind, width, height, rows, opaque, [])
        picture.anchors = picture._choose_anchors()
        return picture

    def _choose_anchors(self, run=6):
        # Runs of several distinct colours that occur once in the picture pin down the piece's
        # position exactly; several of them spread over the picture survive partial cover.
        whole = b"\n".join(self.rows)
        anchors = []
        for fr in range(1, 16, 2):
            r = self.height * fr // 16
            for fc in range(4):
                lo, hi = self.width * fc // 4, self.width * (fc + 1) // 4 - run
                best = None
                for c in range(lo, max(lo, hi) + 1):
                    if not all(self.opaque[r][c:c + run]) or c + run > self.width:
                        continue
                    segment = self.rows[r][c * 3:(c + run) * 3]
                    colours = len({segment[i:i + 3] for i in range(0, len(segment), 3)})
                    if colours < 3:
                        continue
                    if best is None or colours > best[0]:
                        best = (colours, c, segment)
                if best and _count_aligned(whole, best[2], 3, self.width * 3 + 1) == 1:
                    anchors.append((r, best[1], best[2]))
        return anchors


def _count_aligned(haystack, needle, unit, line, limit=2):
    count, start = 0, 0
    while count < limit:
        i = haystack.find(needle, start)
        if i < 0:
            break
        if (i % line) % unit == 0:
            count += 1
        start = i + 1
    return count


class Session:
    """What the window tests of one script share: the desktop and the pictures."""

    desktop = None
    pictures = None


session = Session()


@contextlib.contextmanager
def desktop_session():
    """Loads the pictures and starts the desktop for the tests of one script."""
    session.pictures = load_pictures()
    with Desktop() as desktop:
        session.desktop = desktop
        yield session


def load_pictures(folder=None):
    folder = folder or required_env("PILEWORK_ASSETS")
    pictures = {kind: Picture.load(folder, kind) for kind in KINDS}
    for picture in pictures.values():
        check(len(picture.anchors) >= 4, f"{picture.kind}: the picture has too few distinctive "
              "spots to be found on screen")
    return pictures


@dataclass(frozen=True)
class Found:
    """A piece seen in a Shot: its kind, its drawn top-left corner and how much of it shows."""

    kind: str
    x: int
    y: int
    width: int
    height: int
    shown: float  # share of its sampled opaque pixels that match, 0 to 1

    def contains(self, px, py, margin=0):
        # The game's hit test counts all four edges as inside.
        return (self.x - margin <= px <= self.x + self.width + margin
                and self.y - margin <= py <= self.y + self.height + margin)

    def __str__(self):
        return f"{self.kind}@({self.x},{self.y})"


def find_pieces(shot, pictures, min_shown=0.2):
    """Every piece drawn in the shot, found by its picture; a piece partly covered by another,
    or partly off the window, is found while enough of it shows."""
    line = shot.width * 3
    found = []
    for picture in pictures.values():
        candidates = set()
        for r, c, segment in picture.anchors:
            start = 0
            hits = 0
            while hits < 400:
                i = shot.rgb.find(segment, start)
                if i < 0:
                    break
                start = i + 1
                y, x3 = divmod(i, line)
                if x3 % 3 or x3 + len(segment) > line:
                    continue
                hits += 1
                candidates.add((x3 // 3 - c, y - r))
        for x, y in candidates:
            shown = _match_share(shot, picture, x, y)
            if shown >= min_shown:
                found.append(Found(picture.kind, x, y, picture.width, picture.height, shown))
    return found


def _match_share(shot, picture, x, y, step=2):
    tried = matched = 0
    for r in range(0, picture.height, step):
        sy = y + r
        if not 0 <= sy < shot.height:
            continue
        row, mask = picture.rows[r], picture.opaque[r]
        screen_row = shot.row(sy)
        for c in range(r % (2 * step) // step, picture.width, step):
            sx = x + c
            if not mask[c] or not 0 <= sx < shot.width:
                continue
            tried += 1
            if screen_row[sx * 3:sx * 3 + 3] == row[c * 3:c * 3 + 3]:
                matched += 1
    return matched / tried if tried >= 20 else 0.0


def render(pictures, placements, width=SCREEN_W, height=SCREEN_H):
    """The frame the game should show: black, with the pictures keyed onto it in order."""
    rgb = bytearray(width * height * 3)
    for kind, x, y in placements:
        picture = pictures[kind]
        for r in range(picture.height):
            sy = y + r
            if not 0 <= sy < height:
                continue
            for c in range(picture.width):
                sx = x + c
                if picture.opaque[r][c] and 0 <= sx < width:
                    i = (sy * width + sx) * 3
                    rgb[i:i + 3] = picture.rows[r][c * 3:c * 3 + 3]
    return Shot(width, height, rgb)


def first_difference(shot, expected):
    """Where two shots first differ, as text, or None when they are equal."""
    if shot.rgb == expected.rgb:
        return None
    for i in range(0, len(shot.rgb), 3):
        if shot.rgb[i:i + 3] != expected.rgb[i:i + 3]:
            y, x = divmod(i // 3, shot.width)
            return (f"pixel ({x}, {y}) is {tuple(shot.rgb[i:i + 3])}, expected "
                    f"{tuple(expected.rgb[i:i + 3])}")
    return "sizes differ"
