"""The game on a real Wayland compositor: weston, nested in the test's own X server.

The game sees only WAYLAND_DISPLAY (in a private runtime folder), never the X display, so it
must come up on SDL's wayland driver; the test reads the compositor's output back from the X
server. Checked: the window shows the first piece exactly where it lands, also on a connection
handed over in WAYLAND_SOCKET; a fatal signal ends the game with its exact report; killing the
compositor or telling it to end ends the game with its report; an X server's socket is no
compositor; a compositor that ends while the game starts on it, killed or cut off at chosen points
of the start-up's traffic, is a screen that cannot be opened or, once the window is up, a lost
display, never a crash. Where the game's own buffers find no sub-surfaces, SDL's own surface shows
the first piece exactly as well; where they find no shared memory, that or the screen's failure
report. On an output of scale 2 the window's 800 x 600 units show every frame-buffer pixel as an
exact 2 x 2 block, and a carry by the pointer (moved over weston's output window from X, once it
has entered the window) follows it in the window's units. At scales 1 and 2 no EGL, GL or Mesa
library is mapped into the running game, full screen shows the field sharp (each field pixel's
colour at its centre), and Esc ends the game cleanly.
"""

import array
import contextlib
import functools
import math
import os
import re
import select
import signal
import socket
import threading
import time
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.compositors import weston_window_place
from harness.desktop import Desktop
from harness.field import FIRST_PIECE as FIRST, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import POLL_SETTLE, Game
from harness.pictures import load_pictures
from harness.processes import require_tools, spawn, stop
from harness.reports import report
from harness.shots import Shot, first_difference, render

SOCKET = "pilework-test"
TERMINATED = report(13)
DISPLAY_LOST = report(1, place=None)
LOSS_END_SECONDS = 1.0
# How a start-up may end when the compositor goes during it: the screen could not be opened, or
# the window was up and the display was lost.
START_UP_LOSS_ENDS = {(1, report(1, 22)), (1, DISPLAY_LOST)}
# Milliseconds after the game's start at which the compositor is killed: on an idle machine the
# game's test of the compositor and SDL's start-up on it fall in this range.
KILL_DELAYS_MS = (5, 10, 15, 20, 25, 30)
# Where the compositor's end is played in SDL's start-up, in relayed messages of its connection
# (CompositorEnd). That start-up is about 190 of them with this compositor before the window shows;
# the cuts fall before the seat is announced, before the window decorations' plugin has its
# globals, while the window waits for its first configure, and near the end.
CUT_POINTS = (0, 4, 11, 12, 20, 40, 60, 70, 78, 100, 140, 180)
# EGL, GL and their drivers, by file name: none is to be mapped into the game. The libraries that
# SDL's own library is linked with (libgbm, libdrm and libwayland-egl, mapped into every program
# that links SDL, also on X11) load no driver of themselves and are not among them.
GRAPHICS_LIBRARY = re.compile(r"/lib(EGL|GL|GLX|GLES|GLdispatch|glapi|vulkan|LLVM)[^/]*$"
                              r"|/dri/|(?i:mesa|gallium|llvmpipe)")
# The header of wl_display.get_registry (object 1, 12 bytes, request 1), which a new registry's
# number follows.
GET_REGISTRY = (1).to_bytes(4, "little") + (12 << 16 | 1).to_bytes(4, "little")
# An output of 1440 x 1080 units, where full screen shows the field 1.8 times over (3.6 at scale
# 2): each field pixel's centre falls inside its own enlarged block.
FULL_SCREEN_OUTPUT = (1440, 1080)


@functools.cache
def pictures():
    return load_pictures()


class NestedCompositor:
    """weston's x11 backend on a Desktop. Stands in for the desktop that a Game runs on: its
    environment has the Wayland socket and no X display, and its capture is the game's field
    as the compositor shows it."""

    def __init__(self, desktop, scale=1, output=(1024, 768)):
        require_tools("weston", "weston-debug")
        self.desktop = desktop
        self.scale = scale  # output pixels a unit
        self.output_size = output  # the output window's size in units
        self._stack = contextlib.ExitStack()
        log = open(desktop.home / "weston.log", "wb")
        self._stack.callback(log.close)
        # --debug lets the test read the scene graph.
        self.process = spawn(["weston", "--backend=x11-backend.so", "--use-pixman", "--debug",
                              f"--socket={SOCKET}", "--no-config", f"--width={output[0]}",
                              f"--height={output[1]}", f"--scale={scale}"], stdout=log, stderr=log,
                             env=desktop.env)
        self._stack.callback(stop, self.process)
        socket = desktop.home / "runtime" / SOCKET

        def output():
            if self.process.poll() is not None:
                text = (desktop.home / "weston.log").read_text(errors="replace")
                raise Failure(f"weston ended: {text[-2000:]}")
            # weston's output window is found by its class: xdotool does not match its name.
            out = desktop.xdotool("search", "--onlyvisible", "--class", "^Weston Compositor$",
                                  check_rc=False)
            return int(out.split()[0]) if out.split() and socket.exists() else None
        self.output = wait_until(output, 20, "weston's output window and socket")
        # weston draws its pointer where the X pointer is in its window, or else in the middle,
        # over the game: keep it in a corner of the background, away from the game's field.
        desktop.xdotool("mousemove", "--window", self.output, (self.output_size[0] - 9) * scale,
                        60)
        self.env = {k: v for k, v in desktop.env.items() if k != "DISPLAY"}
        self.env["WAYLAND_DISPLAY"] = SOCKET
        self.field = None  # the top-left corner of the game's field in the output

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def window_place(self):
        """The top-left corner of the game's field in the output's pixels, from weston's scene
        graph; None while weston shows no game window."""
        # Its own connection, whatever the game was given.
        env = {k: v for k, v in self.env.items() if k != "WAYLAND_SOCKET"}
        env["WAYLAND_DISPLAY"] = SOCKET
        place = weston_window_place(env)
        return place and (place[0] * self.scale, place[1] * self.scale)

    def find_field(self):
        """Waits for the game's window in weston's scene graph and notes where its field lies in
        the output's pixels. Captures are slow on a loaded machine, and a search for the field
        while it is black all over could miss the two seconds before the first piece."""
        self.field = wait_until(self.window_place, 20, "the game's window in weston's scene graph")

    def capture_output_pixels(self):
        """The game's field as the output shows it: scale times its size."""
        shot = self.desktop.capture(self.output)
        return crop(shot, *self.field, SCREEN_W * self.scale, SCREEN_H * self.scale)

    def capture(self, _window):
        """The game's field in its own pixels: at scale 2, each 2 x 2 block's top-left pixel."""
        shot = self.capture_output_pixels()
        if self.scale == 1:
            return shot
        rgb = bytearray()
        for y in range(0, shot.height, self.scale):
            row = shot.row(y)
            for x in range(0, shot.width * 3, self.scale * 3):
                rgb += row[x:x + 3]
        return Shot(SCREEN_W, SCREEN_H, rgb)

    def point(self, x, y):
        """Moves the pointer over field position (x, y), through weston's output window."""
        self.desktop.xdotool("mousemove", "--window", self.output,
                             self.field[0] + x * self.scale, self.field[1] + y * self.scale)


class Relay:
    """A socket of its own at `path` in front of the compositor's socket, served by a thread
    (the subclass's _relay) from the start until the relay's context ends."""

    def __init__(self, path, compositor_socket):
        self.path = str(path)
        self._compositor = str(compositor_socket)
        self._stopping = threading.Event()
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.path)
        self._listener.listen(4)
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stopping.set()
        self._thread.join(10)
        os.unlink(self.path)

    def _accept(self, peers, number):
        """Takes the game's connection `number` and opens its own to the compositor; `peers`
        maps each end to (the other end, the connection's number, whether it is the
        compositor)."""
        game, _ = self._listener.accept()
        compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        compositor.connect(self._compositor)
        peers[game] = (compositor, number, False)
        peers[compositor] = (game, number, True)

    @staticmethod
    def _receive(end, other, peers, descriptors):
        """What `end` sent, the descriptors passed with it added to `descriptors`; b"" when it
        hung up, and then both ends of its connection are closed and out of `peers`."""
        try:
            data, extras, _, _ = end.recvmsg(65536, socket.CMSG_SPACE(28 * 4))
        except OSError:
            data, extras = b"", []
        for level, kind, payload in extras:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                descriptors.frombytes(payload[:len(payload) - len(payload) % 4])
        if not data:
            for connection in (end, other):
                peers.pop(connection, None)
                connection.close()
        return data


class CompositorEnd(Relay):
    """A socket of its own in front of a compositor, relaying every connection to it, that plays
    the compositor's end at a chosen point of the game's second connection (the first is the
    game's own test of the compositor, the second SDL's): once `after` pieces of that connection's
    traffic have passed, counting each message of the compositor and each write of the game, every
    connection hangs up at once and no new one is taken, as when the compositor's process ends.
    What was relayed before arrives first, passed file descriptors included."""

    def __init__(self, path, compositor_socket, after):
        self._after = after
        self._passed = 0  # pieces of the second connection's traffic relayed
        super().__init__(path, compositor_socket)

    def _relay(self):
        peers = {}  # socket -> (the other end, connection number, whether it is the compositor)
        connections = 0
        try:
            while not self._stopping.is_set():
                waiting = [self._listener, *peers] if self._listener else list(peers)
                ready, _, _ = select.select(waiting, [], [], 0.05)
                for end in ready:
                    if end is self._listener:
                        connections += 1
                        self._accept(peers, connections)
                    elif end in peers:
                        self._pass_on(end, peers)
                    if connections >= 2 and self._passed >= self._after and self._listener:
                        # The compositor ends: every connection and the socket go at once.
                        for connection in peers:
                            connection.close()
                        peers.clear()
                        self._listener.close()
                        self._listener = None
        finally:
            for connection in peers:
                connection.close()
            if self._listener:
                self._listener.close()

    def _pass_on(self, end, peers):
        """Relays what `end` has to its other end, up to the cut point."""
        other, number, from_compositor = peers[end]
        descriptors = array.array("i")
        data = self._receive(end, other, peers, descriptors)
        if not data:
            return
        pieces = [data]
        if number == 2 and from_compositor:
            pieces = wayland_messages(data)
        try:
            for index, piece in enumerate(pieces):
                given = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, descriptors)] if index == 0 else []
                other.sendmsg([piece], given if descriptors else [])
                if number == 2:
                    self._passed += 1
                    if self._passed >= self._after:
                        break
        except OSError:
            pass  # the game has gone: its end is what the test reads
        finally:
            for descriptor in descriptors:
                os.close(descriptor)


class GlobalsHidden(Relay):
    """A socket of its own in front of a compositor, relaying every connection to it as it comes
    but for the globals named in `hidden`, left out of the registries that the game's second
    connection (SDL's) asks for once a surface exists on it: SDL and the window decorations'
    plugin, which ask for theirs as SDL starts, see them; the game's own buffers, which ask for
    theirs for the window, do not, nor does the graphics driver's."""

    def __init__(self, path, compositor_socket, hidden):
        self._hidden = {name.encode() for name in hidden}
        self._descriptors = {}  # socket -> descriptors received from it, not yet passed on
        super().__init__(path, compositor_socket)

    def _relay(self):
        peers = {}  # socket -> (the other end, connection number, whether it is the compositor)
        unread = {}  # socket -> bytes of an incomplete message, on the second connection
        seen = SdlConnection()
        connections = 0
        try:
            while not self._stopping.is_set():
                ready, _, _ = select.select([self._listener, *peers], [], [], 0.05)
                for end in ready:
                    if end is self._listener:
                        connections += 1
                        self._accept(peers, connections)
                    elif end in peers:
                        self._pass_on(end, peers, unread, seen)
        finally:
            for connection in peers:
                connection.close()
            self._listener.close()

    def _pass_on(self, end, peers, unread, seen):
        """Relays what `end` has to its other end: on the second connection the compositor's
        messages whole, less the hidden globals, with the descriptors that came held until bytes
        go with them."""
        other, number, from_compositor = peers[end]
        descriptors = self._descriptors.setdefault(end, array.array("i"))
        data = self._receive(end, other, peers, descriptors)
        if not data:
            return
        passed = data
        if number == 2:
            messages = wayland_messages(unread.pop(end, b"") + data)
            if messages and not whole_message(messages[-1]):
                unread[end] = messages.pop()
            if from_compositor:
                passed = b"".join(m for m in messages if not self._hides(m, seen.hiding))
            else:
                for message in messages:
                    seen.request(message)
        if not passed:
            return
        try:
            given = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, descriptors)] if descriptors else []
            other.sendmsg([passed], given)
        except OSError:
            pass  # the game has gone: its end is what the test reads
        finally:
            for descriptor in descriptors:
                os.close(descriptor)
            self._descriptors[end] = array.array("i")

    def _hides(self, message, registries):
        """Whether `message` is a global to be hidden of one of `registries`."""
        object_id = int.from_bytes(message[:4], "little")
        if object_id not in registries or int.from_bytes(message[4:8], "little") & 0xffff:
            return False
        length = int.from_bytes(message[12:16], "little")
        return message[16:16 + length - 1] in self._hidden


class SdlConnection:
    """What GlobalsHidden follows of the requests on SDL's connection: the compositors bound
    (wl_registry.bind of wl_compositor), whether a surface was made (their create_surface), and
    the registries asked for since (wl_display.get_registry)."""

    def __init__(self):
        self.registries = set()
        self.compositors = set()
        self.surface_made = False
        self.hiding = set()  # the registries asked for once a surface was made

    def request(self, message):
        object_id = int.from_bytes(message[:4], "little")
        opcode = int.from_bytes(message[4:8], "little") & 0xffff
        if message[:8] == GET_REGISTRY:
            registry = int.from_bytes(message[8:12], "little")
            self.registries.add(registry)
            if self.surface_made:
                self.hiding.add(registry)
        elif object_id in self.registries and opcode == 0:  # bind: name, interface, version, id
            length = int.from_bytes(message[12:16], "little")
            if message[16:16 + length - 1] == b"wl_compositor":
                self.compositors.add(int.from_bytes(message[-4:], "little"))
        elif object_id in self.compositors and opcode == 0:  # create_surface
            self.surface_made = True


def whole_message(piece):
    """Whether `piece` of wayland_messages is a whole message, not an incomplete end."""
    return len(piece) >= 8 and int.from_bytes(piece[4:8], "little") >> 16 == len(piece)


def wayland_messages(data):
    """The Wayland messages in `data`, each whole (a header of object and size, then the rest);
    an incomplete end stays one piece."""
    messages = []
    while len(data) >= 8:
        size = int.from_bytes(data[4:8], "little") >> 16
        if size < 8 or size > len(data):
            break
        messages.append(data[:size])
        data = data[size:]
    return messages + [data] if data else messages


def crop(shot, x, y, width=SCREEN_W, height=SCREEN_H):
    rows = b"".join(shot.row(y + r, x, x + width) for r in range(height))
    return Shot(width, height, rows)


def uneven_blocks(shot, scale):
    """How many scale x scale blocks of the shot are not one colour all over."""
    uneven = 0
    for y in range(0, shot.height, scale):
        rows = [shot.row(y + r) for r in range(scale)]
        for x in range(0, shot.width * 3, scale * 3):
            block = {row[x + c * 3:x + c * 3 + 3] for row in rows for c in range(scale)}
            uneven += len(block) != 1
    return uneven


def graphics_libraries(pid):
    """The GL and GL driver libraries mapped into process `pid`, by path."""
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split(maxsplit=5)[5].strip() for line in maps if len(line.split()) == 6}
    return sorted(path for path in paths if GRAPHICS_LIBRARY.search(path))


def at_centres(shot, ratio):
    """The field as a shot scaled by `ratio` from its top-left corner shows it, read back at each
    field pixel's centre: an 800 x 600 Shot."""
    columns = [math.floor((x + 0.5) * ratio) * 3 for x in range(SCREEN_W)]
    rgb = bytearray()
    for y in range(SCREEN_H):
        row = shot.row(math.floor((y + 0.5) * ratio))
        for c in columns:
            rgb += row[c:c + 3]
    return Shot(SCREEN_W, SCREEN_H, rgb)


@contextlib.contextmanager
def game_on_weston(handed_over=False, scale=1, output=(1024, 768)):
    """The game on a nested weston of output scale `scale` and `output` units, found by
    WAYLAND_DISPLAY or else (handed_over) on a connection that the test makes and hands over in
    WAYLAND_SOCKET, as a compositor does for the clients it starts."""
    # At scale 2 weston's output window is 2048 x 1536 pixels for 1024 x 768 units.
    with Desktop((output[0] + 256) * scale, (output[1] + 256) * scale) as desktop, \
            NestedCompositor(desktop, scale, output) as compositor, \
            contextlib.ExitStack() as stack:
        handed = ()
        if handed_over:
            connection = stack.enter_context(socket.socket(socket.AF_UNIX, socket.SOCK_STREAM))
            connection.connect(str(desktop.home / "runtime" / SOCKET))
            del compositor.env["WAYLAND_DISPLAY"]
            compositor.env["WAYLAND_SOCKET"] = str(connection.fileno())
            handed = (connection.fileno(),)
        game = stack.enter_context(Game(compositor, pass_fds=handed))
        if handed_over:
            connection.close()  # the game has its own copy
        compositor.find_field()
        yield compositor, game


def wait_for_pieces(game, pieces, what):
    """Waits until the game's field shows exactly `pieces`; returns that shot."""
    def lying():
        shot = game.capture()
        found = sorted((p.kind, p.x, p.y) for p in find_pieces(shot, pictures()))
        return shot if found == sorted(pieces) else None
    return wait_until(lying, 20, what)


class WaylandTest(unittest.TestCase):
    def test_first_piece_lands_exactly_and_a_signal_ends_the_game(self):
        with game_on_weston() as (_compositor, game):
            shot = wait_for_pieces(game, [FIRST], f"the first piece on the floor at {FIRST[1:]}")
            difference = first_difference(shot, render(pictures(), [FIRST]))
            check(difference is None, f"frame with the first piece on the floor: {difference}")
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.wait_end(5), (13, TERMINATED))

    def test_a_handed_over_connection_shows_the_game(self):
        # The game's own test of the compositor shares the connection with SDL, which must find
        # it as the compositor left it. SDL starts through the seat's relay, which steps aside
        # once it has seen the compositor's seat: the game then has its two threads, and its
        # frames and keys go by the connection itself.
        with game_on_weston(handed_over=True) as (compositor, game):
            def lying():
                found = [(p.kind, p.x, p.y) for p in find_pieces(game.capture(), pictures())]
                return found == [FIRST]
            wait_until(lying, 20, f"the first piece on the floor at {FIRST[1:]}")
            threads = Path(f"/proc/{game.process.pid}/task")
            wait_until(lambda: len(list(threads.iterdir())) == 2, 5,
                       "the game's two threads, the relay's gone")
            compositor.desktop.xdotool("key", "Escape")
            self.assertEqual(game.wait_end(10), (0, b""))

    def test_an_x_servers_socket_is_no_compositor(self):
        # WAYLAND_DISPLAY names the X server's socket: no compositor answers there, so the screen
        # cannot be opened, and the game says so in its report alone.
        with Desktop() as desktop:
            display = desktop.env.pop("DISPLAY")
            desktop.env["WAYLAND_DISPLAY"] = f"/tmp/.X11-unix/X{display[1:]}"
            for driver in (None, "wayland"):
                with self.subTest(driver=driver):
                    if driver:
                        desktop.env["SDL_VIDEODRIVER"] = driver
                    with Game(desktop) as game:
                        self.assertEqual(game.wait_end(10), (1, report(1, 22)))

    def test_ending_the_compositor_ends_the_game_with_its_report(self):
        # Killed, the compositor's connection just breaks; told to end, it first takes its
        # outputs and the game's surface away, and those events can still be unread when the
        # connection breaks (now and then the graphics driver's read of the connection leaves
        # them so, and the next pump spun for good).
        for ending in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=ending.name), game_on_weston() as (compositor, game):
                compositor.process.send_signal(ending)
                # The display is gone when the compositor has ended; told to end, it takes a
                # while of its own first, which a loaded machine stretches.
                compositor.process.wait(10)
                lost_at = time.monotonic()
                self.assertEqual(game.wait_end(10), (1, DISPLAY_LOST))
                seconds = time.monotonic() - lost_at
                self.assertLess(seconds, LOSS_END_SECONDS, "the game took too long to end")

    def test_a_compositor_killed_during_start_up_never_crashes_the_game(self):
        ends = []
        with Desktop() as desktop:
            for delay in KILL_DELAYS_MS:
                with NestedCompositor(desktop) as compositor, Game(compositor) as game:
                    time.sleep(delay / 1000)
                    compositor.process.kill()
                    compositor.process.wait(10)
                    ends.append((delay, game.wait_end(10)))
        wrong = [(delay, end) for delay, end in ends if end not in START_UP_LOSS_ENDS]
        self.assertEqual(wrong, [], "killed that many ms after the start, the game ended so")

    def test_a_compositor_ending_at_any_point_of_sdls_start_up_never_crashes_the_game(self):
        ends = []
        with Desktop() as desktop, NestedCompositor(desktop) as compositor:
            for after in CUT_POINTS:
                with CompositorEnd(desktop.home / "relay", desktop.home / "runtime" / SOCKET,
                                   after) as relay:
                    compositor.env["WAYLAND_DISPLAY"] = relay.path
                    with Game(compositor) as game:
                        ends.append((after, game.wait_end(10)))
        wrong = [(after, end) for after, end in ends if end not in START_UP_LOSS_ENDS]
        self.assertEqual(wrong, [], "cut off after that many messages, the game ended so")
        # Cut off as SDL connects, the window cannot have come up.
        self.assertEqual(ends[0][1], (1, report(1, 22)))

    def test_without_sub_surfaces_or_shared_memory_for_its_buffers_sdls_surface_takes_over(self):
        # Where the game's own buffers find no sub-surfaces or no wl_shm, the window is made again
        # as SDL's own, whose texture-backed surface shows the frames. Without a GPU that is
        # software GL, whose EGL needs wl_shm too: without it the screen cannot be opened, which
        # is the game's report, never a fault.
        for hidden in ("wl_subcompositor", "wl_shm"):
            with self.subTest(hidden=hidden), Desktop() as desktop, \
                    NestedCompositor(desktop) as compositor, \
                    GlobalsHidden(desktop.home / "relay", desktop.home / "runtime" / SOCKET,
                                  {hidden}) as relay:
                compositor.env["WAYLAND_DISPLAY"] = relay.path
                with Game(compositor) as game:
                    def shown_or_ended():
                        if not game.running():
                            return "ended"
                        return "shown" if compositor.window_place() else None
                    if wait_until(shown_or_ended, 20, "the game's field or its end") == "ended":
                        self.assertNotEqual(hidden, "wl_subcompositor")
                        self.assertEqual(game.wait_end(5), (1, report(1, 22)))
                        continue
                    compositor.find_field()
                    shot = wait_for_pieces(game, [FIRST], f"the first piece on the floor at "
                                                          f"{FIRST[1:]}")
                    difference = first_difference(shot, render(pictures(), [FIRST]))
                    check(difference is None,
                          f"frame with the first piece on the floor: {difference}")
                    self.assertNotEqual(graphics_libraries(game.process.pid), [],
                                        "SDL's surface shows the game with no GL library mapped")
                    game.process.send_signal(signal.SIGTERM)
                    self.assertEqual(game.wait_end(5), (13, TERMINATED))

    def test_an_output_of_scale_2_shows_exact_blocks_and_a_carry_follows_the_pointer(self):
        with game_on_weston(scale=2) as (compositor, game):
            shot = wait_for_pieces(game, [FIRST], f"the first piece on the floor at {FIRST[1:]}")
            difference = first_difference(shot, render(pictures(), [FIRST]))
            check(difference is None, f"frame with the first piece on the floor: {difference}")
            # Captured whole once the first piece lies still, before the second comes in.
            check(uneven_blocks(compositor.capture_output_pixels(), 2) == 0,
                  "pixels of the output are not 2 x 2 blocks of one colour")
            kind, x, y = FIRST
            grab_x, grab_y = x + 52, y + 56
            dx, dy = 200, -150
            carried = (kind, x + dx, y + dy)
            seen = set()

            def following():
                seen.clear()
                seen.update((p.kind, p.x, p.y) for p in find_pieces(game.capture(), pictures()))
                return carried in seen

            def carry(again):
                # The first motion over the window gives it the pointer; a later one is one it
                # sees. Once a press was lost, the pointer leaves the window first and comes
                # back, so that the window is given the pointer anew.
                if again:
                    compositor.desktop.xdotool("mousemove", "--window", compositor.output, 5, 5)
                    time.sleep(POLL_SETTLE)
                for step in (-2, -1, 0):
                    compositor.point(grab_x + step, grab_y)
                    time.sleep(POLL_SETTLE)
                compositor.desktop.xdotool("mousedown", 1)
                time.sleep(POLL_SETTLE)
                compositor.point(grab_x + dx, grab_y + dy)
                try:
                    wait_until(following, 5, f"the carried piece following the pointer to "
                                             f"{carried[1:]}")
                finally:
                    compositor.desktop.xdotool("mouseup", 1)
            # The compositor gives the window its focus on the first press, and on a loaded
            # machine the focus can reach the game after the press: the game forgets buttons
            # held through a switch of windows, so that press is lost, and one more carries. Under
            # the heaviest load (every test stage side by side) a second press was seen lost as
            # well, and a press can come before the window has the pointer, seen now and then
            # at this scale: so a few presses are tried while the piece still lies where it
            # landed.
            attempts = 4
            for attempt in range(attempts):
                try:
                    carry(attempt > 0)
                    break
                except Failure as failure:
                    time.sleep(POLL_SETTLE)
                    if attempt + 1 == attempts or FIRST not in seen:
                        raise Failure(f"{failure}; last seen: {sorted(seen)}") from None
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.wait_end(5), (13, TERMINATED))

    def test_no_gl_library_is_mapped_and_full_screen_is_sharp(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), \
                    game_on_weston(scale=scale, output=FULL_SCREEN_OUTPUT) as (compositor, game):
                wait_for_pieces(game, [FIRST], f"the first piece on the floor at {FIRST[1:]}")
                self.assertEqual(graphics_libraries(game.process.pid), [],
                                 "graphics libraries mapped into the game")
                desktop = compositor.desktop
                desktop.activate(compositor.output)
                desktop.xdotool("key", "--delay", 20, "alt+Return")
                ratio = FULL_SCREEN_OUTPUT[0] * scale / SCREEN_W
                expected = render(pictures(), [FIRST])
                # The floor under the first piece, where later pieces come last.
                kind, x, y = FIRST
                area = [(column, row) for row in range(y, SCREEN_H)
                        for column in range(x - 20, x + 124)]
                last = []

                def sharp():
                    shown = at_centres(desktop.capture(compositor.output), ratio)
                    off = max(abs(a - b) for c, r in area
                              for a, b in zip(shown.row(r, c, c + 1), expected.row(r, c, c + 1)))
                    last[:] = [off]
                    return off <= 2
                try:
                    wait_until(sharp, 10, "the first piece shown within 2 levels at pixel "
                                          "centres in full screen")
                except Failure as failure:
                    raise Failure(f"{failure}: off by {last[0] if last else '?'} levels") from None
                self.assertEqual(graphics_libraries(game.process.pid), [],
                                 "graphics libraries mapped into the game in full screen")
                desktop.xdotool("key", "Escape")
                self.assertEqual(game.wait_end(10), (0, b""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
