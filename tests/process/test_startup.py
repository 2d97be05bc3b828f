"""Start-up failures of the real executable: a missing or unreadable picture, a report that no one
reads, and no display that can be used.

Each case runs the game in a scratch folder holding the pictures it needs, reads its exit code
and compares its standard error stream, byte for byte, with the one report it must write.
The screen opens on SDL's dummy video driver, which counts as an open screen.
"""

import contextlib
import os
import select
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness.bmp import write_bmp
from harness.checks import Failure, check
from harness.field import KINDS
from harness.processes import base_env, executable, spawn, stop
from harness.reports import report

def make_picture(folder, file, form):
    path = Path(folder) / file
    size = next((w, h) for f, w, h in KINDS.values() if f == file)
    if form == "good":
        write_bmp(path, *size)
    elif form == "text":
        path.write_text("a note where the picture should be\n")
    elif form == "empty":
        path.write_bytes(b"")
    elif form == "fifo":
        os.mkfifo(path)  # opening it for reading would wait for a writer that never comes
    elif form == "folder":
        path.mkdir()
    elif form == "short":
        write_bmp(path, *size)
        path.write_bytes(path.read_bytes()[:2000])  # the header is whole, the rows are not
    elif form != "missing":
        raise ValueError(form)


def run_game(folder, env, timeout=20, pass_fds=()):
    """Runs the game to its end; returns (exit code, stdout, stderr, seconds taken)."""
    start = time.monotonic()
    with open(Path(folder) / "out", "w+b") as out, open(Path(folder) / "err", "w+b") as err:
        game = spawn([executable()], cwd=folder, stdout=out, stderr=err, env=env,
                     pass_fds=pass_fds)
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
    ({"br.bmp": "fifo"}, 3, 27),
    ({"tl.bmp": "folder"}, 3, 30),
    ({"br.bmp": "text", "tl.bmp": "missing"}, 3, 27),
]


def free_display_numbers():
    """Display numbers that no X server of this machine holds, in turn: neither its socket nor its
    lock file exists. Another test's silent display may still hold one's abstract socket."""
    for number in range(917, 1000):
        if not (Path(f"/tmp/.X11-unix/X{number}").exists()
                or Path(f"/tmp/.X{number}-lock").exists()):
            yield number


def abstract_socket(number):
    return f"\0/tmp/.X11-unix/X{number}"


def unheld_display_numbers():
    """Free display numbers whose abstract socket nothing holds either, not even another test's
    silent display, in turn."""
    for number in free_display_numbers():
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.bind(abstract_socket(number))
            except OSError:
                continue
        yield number


def unused_display():
    """A display that nothing serves."""
    for number in unheld_display_numbers():
        return f":{number}"
    raise Failure("no free display number to point at")


@contextlib.contextmanager
def silent_display():
    """An X display that takes connections and never answers, as a frozen server does: a
    listening socket in the abstract namespace, where the X library looks first. Test runs side
    by side each take a number of their own."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        for number in free_display_numbers():
            try:
                listener.bind(abstract_socket(number))
            except OSError:
                continue
            display = f":{number}"
            break
        else:
            raise Failure("no free display number for a silent display")
        listener.listen(4)
        yield display


def answer_syncs(connection):
    """Answers every wl_display.sync on the connection as a compositor does, and nothing else:
    a compositor with no globals at all."""
    got = b""
    with contextlib.suppress(OSError):
        while chunk := connection.recv(4096):
            got += chunk
            while len(got) >= 8:
                target, size_opcode = struct.unpack("<II", got[:8])
                size = max(size_opcode >> 16, 8)
                if len(got) < size:
                    break
                if target == 1 and size_opcode & 0xFFFF == 0 and size >= 12:
                    callback = struct.unpack("<I", got[8:12])[0]
                    # The callback's done, then wl_display.delete_id of it.
                    connection.sendall(struct.pack("<IIIIII", callback, 12 << 16, 1, 1,
                                                   (12 << 16) | 1, callback))
                got = got[size:]


@contextlib.contextmanager
def fake_compositor(runtime, name, behaviour):
    """A socket `name` in the runtime folder that is not a working compositor: it closes each
    connection at once ("closes"), sends bytes that are not the protocol ("garbage"), takes
    connections and never answers ("silent"), or answers round trips but offers nothing, no seat
    among it ("bare")."""
    path = Path(runtime) / name
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    listener.listen(4)
    connections = []

    def serve():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            connections.append(connection)
            if behaviour == "closes":
                connection.close()
            elif behaviour == "garbage":
                connection.sendall(bytes(range(256)) * 4)
            elif behaviour == "bare":
                threading.Thread(target=answer_syncs, args=(connection,), daemon=True).start()

    if behaviour != "silent":
        threading.Thread(target=serve, daemon=True).start()
    try:
        yield
    finally:
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        path.unlink()
        for connection in connections:
            connection.close()


def write_cookie(path, cookie):
    """An authority file that holds one MIT-MAGIC-COOKIE-1 for any display."""
    def counted(data):
        return len(data).to_bytes(2, "big") + data
    wild = 0xFFFF
    Path(path).write_bytes(wild.to_bytes(2, "big") + counted(b"") + counted(b"")
                           + counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))


@contextlib.contextmanager
def refusing_display(folder):
    """An X server that takes only clients holding its cookie: the display's name, and an
    authority file whose cookie it refuses. It takes a number of the high range that nothing holds,
    not even in the abstract namespace, where the X library looks first: a server that picked a
    low number itself could share it with another test's (two servers clearing one stale lock of a
    killed server at once), and the game would be let in by the other one."""
    write_cookie(Path(folder) / "server-auth", os.urandom(16))
    write_cookie(Path(folder) / "wrong-auth", os.urandom(16))
    for number in unheld_display_numbers():
        read_end, write_end = os.pipe()
        with open(Path(folder) / "xvfb.log", "wb") as log:
            server = spawn(["Xvfb", f":{number}", "-displayfd", str(write_end), "-auth",
                            str(Path(folder) / "server-auth"), "-nolisten", "tcp"],
                           pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            ready, _, _ = select.select([pipe], [], [], 20)
            started = pipe.read(16).strip() if ready else b""
        if started == str(number).encode():
            break
        # Another test's server took the number first: the next one.
        stop(server)
    else:
        raise Failure(f"Xvfb did not start: {(Path(folder) / 'xvfb.log').read_text()}")
    try:
        yield f":{number}", Path(folder) / "wrong-auth"
    finally:
        stop(server)


# Environments in which no display can be used, as (what it is, variables set, variables
# dropped): each ends at the screen with the report alone. The base environment has a private
# runtime folder without a Wayland socket and neither DISPLAY nor WAYLAND_DISPLAY.
NO_DISPLAY_CASES = [
    ("an X display nobody serves", {"DISPLAY": unused_display}, ()),
    ("WAYLAND_DISPLAY set, no runtime folder", {"WAYLAND_DISPLAY": "nonsense"},
     ("XDG_RUNTIME_DIR",)),
    ("WAYLAND_DISPLAY set, no socket in the runtime folder", {"WAYLAND_DISPLAY": "wayland-9"},
     ()),
    ("the wayland driver asked for, no runtime folder",
     {"SDL_VIDEODRIVER": "wayland", "WAYLAND_DISPLAY": "wayland-0"}, ("XDG_RUNTIME_DIR",)),
    ("SDL_VIDEODRIVER set but empty", {"SDL_VIDEODRIVER": ""}, ()),
    ("a list with the wayland driver, no runtime folder",
     {"SDL_VIDEODRIVER": "wayland,x11", "WAYLAND_DISPLAY": "wayland-0"}, ("XDG_RUNTIME_DIR",)),
    ("a list with the wayland driver last, no runtime folder",
     {"SDL_VIDEODRIVER": "x11,Wayland", "WAYLAND_DISPLAY": "wayland-0"}, ("XDG_RUNTIME_DIR",)),
    ("WAYLAND_SOCKET is standard input", {"WAYLAND_SOCKET": "0"}, ()),
    ("WAYLAND_SOCKET is standard output", {"WAYLAND_SOCKET": "1"}, ()),
    ("WAYLAND_SOCKET is standard error", {"WAYLAND_SOCKET": "2"}, ()),
    ("WAYLAND_SOCKET is no number", {"WAYLAND_SOCKET": "wayland-0"}, ()),
    ("WAYLAND_SOCKET names no open descriptor", {"WAYLAND_SOCKET": "917"}, ()),
]

# Sockets that are not a working compositor's, as (what, how the fake behaves, variables set):
# each ends at the screen with the report alone, as if there were no socket. "closed peer" is a
# socket handed over in WAYLAND_SOCKET whose other end has gone.
FAKE_COMPOSITOR_CASES = [
    ("a socket that closes at once", "closes", {}),
    ("a socket that sends garbage", "garbage", {}),
    ("a socket that never answers", "silent", {}),
    ("a compositor that answers and offers nothing, no seat", "bare", {}),
    ("the wayland driver asked for, a socket that sends garbage", "garbage",
     {"SDL_VIDEODRIVER": "wayland"}),
    ("a list of drivers, a socket that closes at once", "closes",
     {"SDL_VIDEODRIVER": "wayland,x11"}),
    ("WAYLAND_SOCKET, its peer gone", "closed peer", {}),
    ("WAYLAND_SOCKET, garbage from its peer", "garbage peer", {}),
]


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

    def test_no_usable_display_fails_promptly_at_the_screen(self):
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            for what, added, dropped in NO_DISPLAY_CASES:
                with self.subTest(what):
                    env = {k: v for k, v in base_env(folder).items() if k not in dropped}
                    env.update({k: v() if callable(v) else v for k, v in added.items()})
                    code, out, err, _ = run_game(folder, env, timeout=10)
                    self.assertEqual((code, out, err), (1, b"", report(1, 22)))

    def test_a_socket_that_is_no_compositor_fails_at_the_screen(self):
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            for what, behaviour, added in FAKE_COMPOSITOR_CASES:
                with self.subTest(what), contextlib.ExitStack() as stack:
                    env = {**base_env(folder), **added}
                    handed = ()
                    if behaviour.endswith(" peer"):
                        ours, theirs = socket.socketpair()
                        stack.callback(ours.close)
                        stack.callback(theirs.close)
                        if behaviour == "closed peer":
                            ours.close()
                        else:
                            ours.sendall(bytes(range(256)) * 4)
                        env["WAYLAND_SOCKET"] = str(theirs.fileno())
                        handed = (theirs.fileno(),)
                    else:
                        stack.enter_context(fake_compositor(env["XDG_RUNTIME_DIR"], "wl-fake",
                                                            behaviour))
                        env["WAYLAND_DISPLAY"] = "wl-fake"
                    code, out, err, seconds = run_game(folder, env, timeout=10, pass_fds=handed)
                    self.assertEqual((code, out, err), (1, b"", report(1, 22)))
                    # A compositor that never answers is given up well before openScreen's own
                    # limit of 5 s.
                    self.assertLess(seconds, 4.5)

    def test_a_refused_x_connection_leaves_the_report_alone(self):
        # The X library writes the reason that the server gives for refusing a client to
        # standard error; the report must be all there is.
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder, \
                refusing_display(folder) as (display, wrong_cookie):
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            for what, cookie in (("no cookie", None), ("a wrong cookie", wrong_cookie)):
                with self.subTest(what):
                    env = {**base_env(folder), "DISPLAY": display}
                    if cookie:
                        env["XAUTHORITY"] = str(cookie)
                    code, out, err, _ = run_game(folder, env, timeout=10)
                    self.assertEqual((code, out, err), (1, b"", report(1, 22)))

    def test_a_display_that_never_answers_is_given_up(self):
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder, silent_display() as display:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "good")
            env = base_env(folder)
            env["DISPLAY"] = display
            code, out, err, seconds = run_game(folder, env)
            self.assertEqual((code, out, err), (1, b"", report(1, 22)))
            # The wait for the window is bounded at 5 s; the exit that follows must not wait
            # for the window thread still stuck in the X library.
            self.assertLess(seconds, 7, "the game took too long to give up")

    def test_closed_standard_streams_lead_to_dev_null(self):
        # Started without some of descriptors 0-2, the game puts /dev/null there before anything
        # else can take the number: otherwise the display's connection becomes standard error and
        # the report goes into it. The report still comes out where standard error is open.
        streams = {0: subprocess.DEVNULL, 1: subprocess.DEVNULL}
        for closed in [(2,), (0, 1, 2), (1,), (0,)]:
            with self.subTest(closed=closed), tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
                for file, _w, _h in KINDS.values():
                    make_picture(folder, file, "good")
                with open(Path(folder) / "err", "w+b") as err:
                    open_streams = {"stdin": streams[0], "stdout": streams[1], "stderr": err}
                    for descriptor in closed:
                        del open_streams[("stdin", "stdout", "stderr")[descriptor]]
                    game = spawn([executable()], closed=closed, cwd=folder, env=dummy_env(folder),
                                 **open_streams)
                    try:
                        time.sleep(1.5)  # well past the opening of the screen
                        check(game.poll() is None, f"the game ended with {game.poll()}")
                        links = {d: os.readlink(f"/proc/{game.pid}/fd/{d}") for d in closed}
                        game.send_signal(signal.SIGTERM)
                        code = game.wait(10)
                    finally:
                        stop(game)
                    err.seek(0)
                    self.assertEqual(links, {d: "/dev/null" for d in closed})
                    self.assertEqual(code, 13)
                    if 2 not in closed:
                        self.assertEqual(err.read(), report(13))

    def test_a_report_nobody_reads_keeps_its_code(self):
        # Standard error is a pipe whose reader has gone: the report is lost, its code is not.
        with tempfile.TemporaryDirectory(prefix="pw-p-") as folder:
            for file, _w, _h in KINDS.values():
                make_picture(folder, file, "missing" if file == "bl.bmp" else "good")
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                game = spawn([executable()], cwd=folder, stdout=subprocess.DEVNULL,
                             stderr=write_end, env=dummy_env(folder))
            finally:
                os.close(write_end)
            try:
                code = game.wait(20)
            except subprocess.TimeoutExpired:
                raise Failure("the game was still running after 20 s")
            finally:
                stop(game)
            died = " (killed by SIGPIPE)" if code == -signal.SIGPIPE else ""
            check(code == 2, f"exit {code}{died}; expected 2")


if __name__ == "__main__":
    unittest.main(verbosity=2)
