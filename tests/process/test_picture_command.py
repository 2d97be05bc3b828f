"""The pilework command with a picture of the player's own, without a window: its options, every
kind of bad input through the real command (exit code and the exact line on standard error,
nothing left half-written), the awkward pictures that it takes, and its cache.

The refused pictures never reach the game, so these runs open no window. The pictures that are
taken are given to the picture tool itself, the step of the command before the game starts;
the window tests start the game with them.
"""

import fcntl
import os
import resource
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness.bmp import read_bmp, write_bmp
from harness.checks import check
from harness.png import claimed_png_bytes, png_bytes
from harness.processes import base_env, executable, required_env, spawn, stop
from harness.reports import report

PIECES = ("bl.bmp", "br.bmp", "tl.bmp", "tr.bmp")
SET = ("bl.bmp", "br.bmp", "hashes", "tl.bmp", "tr.bmp")  # a set: the pieces and their hashes
NOBODY = 65534


def command():
    return required_env("PILEWORK_COMMAND")


def picture_tool():
    return required_env("PILEWORK_PICTURE_TOOL")


def fixture(kind, width, height, path):
    subprocess.run([required_env("PILEWORK_PICTURE_FIXTURE"), kind, str(width), str(height),
                    str(path)], check=True)
    return path


def run(args, env, as_nobody=False):
    """Runs args to their end; returns (exit code, stdout, stderr, peak memory in KiB of the
    largest process among them)."""
    measured = [sys.executable, "-c",
                "import resource, subprocess, sys\n"
                "code = subprocess.run(sys.argv[1:]).returncode\n"
                "sys.stderr.write('%d\\n' % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                "sys.exit(code)\n", *map(str, args)]
    if as_nobody:
        measured = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                    *measured]
    done = subprocess.run(measured, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
    err, _, peak = done.stderr.rstrip(b"\n").rpartition(b"\n")
    return done.returncode, done.stdout, err + b"\n" if err else b"", int(peak)


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


class PictureCommand(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="pw-pic-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.folder.chmod(0o755)
        self.home = self.folder / "home"
        self.home.mkdir()
        self.env = base_env(self.home)
        self.cache = self.home / "cache" / "pilework" / "pictures"

    def test_options_answer_without_a_game(self):
        version = required_env("PILEWORK_VERSION")
        usage = b"usage: pilework [--help | --version | PICTURE]\n"
        rows = [
            (["--version"], 0, f"pilework {version}\n".encode(), b""),
            (["--bogus"], 64, b"", b"pilework: unknown option --bogus\n" + usage),
            (["-x", "a.png"], 64, b"", b"pilework: unknown option -x\n" + usage),
            (["a.png", "b.png"], 64, b"", b"pilework: one picture at most\n" + usage),
            (["--", "-missing.png"], 66, b"",
             b"pilework: -missing.png: No such file or directory\n"),
        ]
        for args, code, out, err in rows:
            with self.subTest(args=args):
                got = run([command(), *args], self.env)[:3]
                self.assertEqual(got, (code, out, err))
        code, out, err, _ = run([command(), "--help"], self.env)
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(usage), out)
        for word in (b"--help", b"--version", b"  --  ", b"PICTURE", b"JPEG", b"64"):
            self.assertIn(word, out)

    def bad_inputs(self):
        """(name, path, code, reason, check peak memory) of each picture the command refuses."""
        f = self.folder
        (f / "empty.png").write_bytes(b"")
        (f / "notes.png").write_text("a shopping list, not a picture\n")
        whole_png = png_bytes(300, 200, lambda x, y: (x % 256, y % 256, 90))
        (f / "cut.png").write_bytes(whole_png[:len(whole_png) // 2])
        whole_jpeg = fixture("jpeg", 300, 200, f / "whole.jpg").read_bytes()
        (f / "cut.jpg").write_bytes(whole_jpeg[:len(whole_jpeg) // 2])
        (f / "huge.png").write_bytes(claimed_png_bytes(30000, 30000, 4))
        check((f / "huge.png").stat().st_size < 8192, "the huge picture's file is not small")
        os.mkfifo(f / "fifo.png")
        (f / "folder.png").mkdir()
        (f / "secret.png").write_bytes(whole_png)
        (f / "secret.png").chmod(0)
        too_large = (b"too large a picture (30000 x 30000 pixels; at most 134217728)")
        (f / "long.png").write_bytes(claimed_png_bytes(1, 134217728, 4))
        (f / "claiming.png").write_bytes(claimed_png_bytes(11000, 11000, 4))
        # Headers that claim far more pixels than their files hold: an uncompressed TGA of
        # 65535 x 2048 in 118 bytes, a run-length one, a BMP of 16384 x 8192 in 54 bytes.
        tga = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HH", 65535, 2048)
        (f / "lying.tga").write_bytes((tga + bytes([24, 0x20])).ljust(118, b"\0"))
        (f / "lying-rle.tga").write_bytes(
            (tga[:2] + b"\x0a" + tga[3:] + bytes([24, 0x20]) + b"\xff\0\0\0" * 8).ljust(118, b"\0"))
        (f / "lying.bmp").write_bytes(b"BM" + struct.pack("<IHHIIiiHH", 54, 0, 0, 54, 40, 16384,
                                                          8192, 1, 24).ljust(52, b"\0"))
        # 1 GiB of zeros that takes no room on the disk.
        with open(f / "zeros.png", "wb") as zeros:
            zeros.truncate(1 << 30)
        # Valid files of forms that no decoder here reads: a WebP's extended header with the
        # animation flag, a TIFF of floating-point samples.
        (f / "animated.webp").write_bytes(b"RIFF" + struct.pack("<I", 22) + b"WEBPVP8X"
                                          + struct.pack("<I", 10) + bytes([2, 0, 0, 0, 59, 0, 0,
                                                                           39, 0, 0]))
        (f / "float.tif").write_bytes(b"II*\0" + struct.pack("<IH", 8, 3) + b"".join(
            struct.pack("<HHII", tag, 3, 1, value)
            for tag, value in ((256, 16), (257, 16), (339, 3))) + bytes(4))
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(str(f / "socket.png"))
        return [
            ("missing", f / "missing.png", 66, b"No such file or directory", False),
            ("empty", f / "empty.png", 65, b"empty file, not a picture", False),
            ("text named .png", f / "notes.png", 65,
             b"not a picture in a format pilework reads (PNG, JPEG, WebP, GIF, BMP, TIFF, TGA)",
             False),
            ("truncated PNG", f / "cut.png", 65, b"PNG data cut short", False),
            ("truncated JPEG", f / "cut.jpg", 65, b"JPEG data cut short", False),
            ("30000 x 30000 in a few KB", f / "huge.png", 65, too_large, True),
            ("FIFO", f / "fifo.png", 66, b"not a regular file", False),
            ("directory", f / "folder.png", 66, b"Is a directory", False),
            ("device", Path("/dev/null"), 66, b"not a regular file", False),
            ("unreadable", f / "secret.png", 66, b"Permission denied", False),
            ("socket", f / "socket.png", 66, b"not a regular file", False),
            ("1 x 134217728", f / "long.png", 65,
             b"too long a side for a picture (1 x 134217728 pixels; at most 1000000 a side)",
             True),
            ("11000 x 11000 in a few KB", f / "claiming.png", 65, b"PNG data cut short", True),
            ("TGA claiming 65535 x 2048", f / "lying.tga", 65, b"TGA data cut short", True),
            ("run-length TGA claiming 65535 x 2048", f / "lying-rle.tga", 65,
             b"TGA data cut short", True),
            ("BMP claiming 16384 x 8192", f / "lying.bmp", 65, b"BMP data cut short", True),
            ("1 GiB of zeros", f / "zeros.png", 65,
             b"not a picture in a format pilework reads (PNG, JPEG, WebP, GIF, BMP, TIFF, TGA)",
             True),
            ("animated WebP", f / "animated.webp", 65,
             b"animated WebP is not supported: only still pictures", False),
            ("floating-point TIFF", f / "float.tif", 65,
             b"TIFF with floating-point samples is not supported", False),
        ]

    def test_bad_input_gives_one_line_and_a_sysexits_code(self):
        as_nobody = os.geteuid() == 0  # root reads any file, so the unreadable row needs a user
        if as_nobody:
            os.chown(self.home, NOBODY, NOBODY)
            for sub in ("cache", "config", "data", "runtime"):
                os.chown(self.home / sub, NOBODY, NOBODY)
        for name, path, code, reason, small_peak in self.bad_inputs():
            with self.subTest(name):
                before = listing(self.folder)
                got_code, out, err, peak = run([command(), path], self.env, as_nobody)
                self.assertEqual((got_code, out, err),
                                 (code, b"", b"pilework: " + bytes(path) + b": " + reason + b"\n"))
                if small_peak:
                    self.assertLess(peak, 64 * 1024, "peak memory in KiB")
                # Nothing written: not in the player's folder, not in the cache.
                self.assertEqual(listing(self.folder), before)
                self.assertEqual(list(self.cache.iterdir()) if self.cache.exists() else [], [])

    def test_a_file_cut_short_is_refused_in_every_format(self):
        formats = ("png", "jpeg", "cmyk-jpeg", "webp", "gif", "bmp", "tiff", "tga", "tga-rle")
        for kind in formats:
            whole = fixture(kind, 90, 60, self.folder / "whole").read_bytes()
            (self.folder / "whole").unlink()
            path = self.folder / f"cut.{kind}"
            for twentieth in range(1, 20):
                with self.subTest(kind, twentieth=twentieth):
                    path.write_bytes(whole[:len(whole) * twentieth // 20])
                    before = listing(self.folder)
                    done = subprocess.run([command(), path], env=self.env,
                                          stdin=subprocess.DEVNULL, capture_output=True,
                                          timeout=60)
                    self.assertEqual((done.returncode, done.stdout), (65, b""), done.stderr)
                    self.assertTrue(done.stderr.startswith(b"pilework: " + bytes(path) + b": "))
                    self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                    self.assertEqual(listing(self.folder), before)
                    self.assertFalse(self.cache.exists() and any(self.cache.iterdir()))

    def test_control_characters_in_the_name_are_escaped(self):
        path = self.folder / "two\nlines\tand \\ a \x1b[31mcolour.png"
        path.write_bytes(b"not a picture")
        code, out, err, _ = run([command(), path], self.env)
        shown = b"two\\nlines\\tand \\\\ a \\x1b[31mcolour.png"
        self.assertEqual((code, out), (65, b""))
        self.assertEqual(err, b"pilework: " + bytes(self.folder) + b"/" + shown + b": not a "
                         b"picture in a format pilework reads (PNG, JPEG, WebP, GIF, BMP, TIFF, "
                         b"TGA)\n")

    def cut(self, path, env=None):
        done = subprocess.run([picture_tool(), path], env=env or self.env, capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""), path)
        return Path(done.stdout.decode().rstrip("\n"))

    def test_awkward_pictures_are_played(self):
        f = self.folder
        magenta = png_bytes(50, 50, lambda x, y: (255, 0, 255))
        # Transparent red on the left, opaque blue on the right: the left comes out black.
        palette = png_bytes(40, 40, lambda x, y: (0 if x < 20 else 1,), colour_type=3,
                            palette=[(255, 0, 0), (0, 0, 255)], alpha=[0])
        deep = png_bytes(30, 30, lambda x, y: (0x1234, 0xABCD, 0xFFFF), bit_depth=16)
        # A JPEG damaged in the middle of its data still decodes, partly garbled: it is played.
        damaged = bytearray(fixture("jpeg", 300, 200, f / "whole.jpg").read_bytes())
        middle = len(damaged) // 2
        damaged[middle:middle + 64] = b"\x55" * 64
        # In the top-left piece (canvas x 0 to 117, y 6 to 134), the pixel at (40, 60) lies
        # deep inside the outline and in the left half of the canvas.
        rows = [
            ("1 x 1 pixel", png_bytes(1, 1, lambda x, y: (10, 200, 30)), (10, 200, 30)),
            ("20000 x 1 strip", png_bytes(20000, 1, lambda x, y: (70, 80, 90)), (70, 80, 90)),
            ("16-bit PNG", deep, (0x12, 0xAB, 0xFF)),
            ("palette PNG with transparency", palette, (0, 0, 0)),
            ("magenta", magenta, (255, 0, 254)),
            ("JPEG damaged in its data", bytes(damaged), None),
        ]
        for name, data, colour in rows:
            with self.subTest(name):
                path = f / "picture"
                path.write_bytes(data)
                pieces = self.cut(path)
                self.assertEqual(sorted(os.listdir(pieces)), list(SET))
                if colour is not None:
                    _w, _h, tl = read_bmp(pieces / "tl.bmp")
                    self.assertEqual(tl[60][40], colour)
                self.assertEqual(path.read_bytes(), data, "the picture was changed")

    def sets(self):
        """The cache's sets: its folders named by a picture's hash."""
        return sorted(p for p in self.cache.iterdir() if len(p.name) == 32)

    def test_an_unchanged_file_is_known_and_a_changed_one_cut_anew(self):
        picture = self.folder / "photo.bmp"
        write_bmp(picture, 64, 48, (10, 20, 30))
        # A file changed less than 2 s ago is not remembered, since a coarse clock could hide a
        # second change; this one has settled.
        time.sleep(2.1)
        first = self.cut(picture)
        self.assertEqual(len(list((self.cache / "files").iterdir())), 1)
        self.assertEqual(self.cut(picture), first)
        # Rewritten in place, of the same size, its old times put back: its change time tells.
        stat = picture.stat()
        other = self.folder / "other.bmp"
        write_bmp(other, 64, 48, (100, 150, 200))
        with open(picture, "r+b") as file:
            file.write(other.read_bytes())
        os.utime(picture, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        self.assertEqual(picture.stat().st_size, stat.st_size)
        second = self.cut(picture)
        self.assertNotEqual(second, first)
        _w, _h, tl = read_bmp(second / "tl.bmp")
        self.assertEqual(tl[60][40], (100, 150, 200))

    def test_the_cache(self):
        picture = fixture("png", 320, 240, self.folder / "photo.png")
        written = picture.stat().st_mtime_ns
        first = self.cut(picture)
        self.assertEqual(first.parent, self.cache)
        for folder in (self.home / "cache" / "pilework", self.cache, first):
            self.assertEqual(folder.stat().st_mode & 0o777, 0o700, folder)
        stamps = {p: (first / p).stat() for p in PIECES}

        # The same picture again: the same folder, its files untouched.
        self.assertEqual(self.cut(picture), first)
        for piece, stat in stamps.items():
            now = (first / piece).stat()
            self.assertEqual((now.st_ino, now.st_mtime_ns), (stat.st_ino, stat.st_mtime_ns))
        self.assertEqual(picture.stat().st_mtime_ns, written, "the picture was written")

        # A set that lost a file is made again; a temporary folder an interrupted run left an
        # hour ago goes.
        (first / "br.bmp").unlink()
        stale = self.cache / ".new-abcdef"
        stale.mkdir()
        (stale / "bl.bmp").write_bytes(b"half")
        os.utime(stale, (0, 0))
        self.assertEqual(self.cut(picture), first)
        self.assertEqual(sorted(os.listdir(first)), list(SET))
        self.assertFalse(stale.exists())

        # 32 sets stay: after 33 more pictures, the first one's folder is gone.
        folders = []
        for i in range(33):
            other = self.folder / f"other{i}.png"
            other.write_bytes(png_bytes(2, 2, lambda x, y: (i, 7, 9)))
            folders.append(self.cut(other))
        self.assertEqual(self.sets(), sorted(folders[1:]))
        # The oldest kept set, played again, is the newest: the next new picture removes the
        # second-oldest instead.
        self.cut(self.folder / "other1.png")
        newest = self.folder / "newest.png"
        newest.write_bytes(png_bytes(2, 2, lambda x, y: (1, 2, 3)))
        self.cut(newest)
        self.assertTrue(folders[1].exists())
        self.assertFalse(folders[2].exists())

    def test_no_usable_cache_folder(self):
        picture = fixture("png", 64, 64, self.folder / "photo.png")
        prefix = b"pilework: " + bytes(picture) + b": "
        not_a_folder = self.folder / "plain-file"
        not_a_folder.write_text("")
        no_home = {k: v for k, v in self.env.items() if k not in ("HOME", "XDG_CACHE_HOME")}
        rows = [
            ("no HOME", no_home, False,
             b"no cache folder: neither XDG_CACHE_HOME nor HOME is set to an absolute path"),
            ("a file in the way", dict(self.env, XDG_CACHE_HOME=str(not_a_folder)), False,
             b"cannot make the cache folder " + bytes(not_a_folder) + b": Not a directory"),
        ]
        read_only = self.folder / "read-only"
        read_only.mkdir(mode=0o555)
        read_only.chmod(0o555)
        rows.append(("a read-only cache", dict(self.env, XDG_CACHE_HOME=str(read_only)),
                     os.geteuid() == 0,
                     b"cannot make the cache folder " + bytes(read_only)
                     + b"/pilework: Permission denied"))
        for name, env, as_nobody, reason in rows:
            with self.subTest(name):
                self.assertEqual(run([command(), picture], env, as_nobody)[:3],
                                 (73, b"", prefix + reason + b"\n"))

    def test_a_broken_set_is_cut_again(self):
        picture = fixture("png", 320, 240, self.folder / "photo.png")
        first = self.cut(picture)
        whole = {p: (first / p).read_bytes() for p in SET}
        outside = self.folder / "outside"
        outside.mkdir()
        (outside / "tl.bmp").write_bytes(whole["tl.bmp"])
        rows = [
            ("a garbage tl.bmp of the same size",
             lambda: (first / "tl.bmp").write_bytes(bytes(len(whole["tl.bmp"])))),
            ("a tl.bmp cut short", lambda: (first / "tl.bmp").write_bytes(whole["tl.bmp"][:900])),
            ("no hashes", lambda: (first / "hashes").unlink()),
            ("tl.bmp a link to a good copy elsewhere",
             lambda: ((first / "tl.bmp").unlink(), (first / "tl.bmp").symlink_to(outside / "tl.bmp"))),
        ]
        for name, damage in rows:
            with self.subTest(name):
                damage()
                self.assertEqual(self.cut(picture), first)
                for piece in SET:
                    self.assertTrue((first / piece).read_bytes() == whole[piece], piece)
                self.assertFalse((first / "tl.bmp").is_symlink())
                self.assertEqual(listing(outside), ["tl.bmp"])

    def test_planted_links_and_foreign_folders_are_refused(self):
        picture = fixture("png", 64, 64, self.folder / "photo.png")
        prefix = b"pilework: " + bytes(picture) + b": "
        # The picture's set, made in a cache of its own, for a planted folder to mimic.
        elsewhere = self.folder / "elsewhere"
        model = self.cut(picture, dict(self.env, XDG_CACHE_HOME=str(elsewhere)))
        outside = self.folder / "outside"
        pilework = self.cache.parent

        def link_pilework():
            self.cache.parent.parent.mkdir(parents=True, exist_ok=True)
            pilework.symlink_to(outside)

        def link_pictures():
            pilework.mkdir(mode=0o700, parents=True)
            self.cache.symlink_to(outside)

        def link_the_set():
            # Four pieces and hashes that pass every check but the link's.
            self.cache.mkdir(mode=0o700, parents=True)
            shutil.copytree(model, outside / model.name)
            (self.cache / model.name).symlink_to(outside / model.name)

        def open_to_all(owner):
            def plant():
                self.cache.mkdir(mode=0o700, parents=True)
                self.cache.chmod(0o777)
                if owner is not None:
                    os.chown(self.cache, owner, owner)
            return plant

        linked = b" is a symbolic link, which pilework does not follow; remove it"
        rows = [
            ("pilework/ a link", link_pilework, pilework, linked),
            ("pictures/ a link", link_pictures, self.cache, linked),
            ("a set a link", link_the_set, self.cache / model.name, linked),
            ("pictures/ writable by others", open_to_all(None), self.cache,
             b" can be changed by other users; run chmod go-w " + bytes(self.cache)),
            ("pictures/ another user's", open_to_all(NOBODY), self.cache,
             b" belongs to another user; remove or rename it"),
        ]
        for name, plant, folder, reason in rows:
            with self.subTest(name):
                if name == "pictures/ another user's" and os.geteuid() != 0:
                    self.skipTest("giving a folder to another user takes root")
                outside.mkdir()
                try:
                    plant()
                    before = (listing(outside), listing(self.home / "cache"))
                    self.assertEqual(run([command(), picture], self.env)[:3],
                                     (73, b"", prefix + b"the cache folder " + bytes(folder)
                                      + reason + b"\n"))
                    self.assertEqual((listing(outside), listing(self.home / "cache")), before,
                                     "written through a link or into a folder not trusted")
                finally:
                    shutil.rmtree(outside)
                    for path in (self.cache, pilework):
                        if path.is_symlink():
                            path.unlink()
                    shutil.rmtree(pilework, ignore_errors=True)

    def test_a_set_in_use_stays_until_its_game_has_read_it(self):
        picture = self.folder / "first.png"
        picture.write_bytes(png_bytes(2, 2, lambda x, y: (200, 7, 9)))
        first = self.cut(picture)
        # Held as a start holds its set for its game: a read lock on each piece, which ends when
        # the holder closes the file, as the game does once it has read it.
        held = [open(first / p, "rb") for p in PIECES]
        for file in held:
            self.addCleanup(file.close)
            fcntl.lockf(file, fcntl.LOCK_SH | fcntl.LOCK_NB)
        for i in range(33):
            other = self.folder / f"other{i}.png"
            other.write_bytes(png_bytes(2, 2, lambda x, y: (i, 7, 9)))
            self.cut(other)
        # The 32 played last, and the held one.
        self.assertEqual(len(self.sets()), 33)
        self.assertEqual(sorted(os.listdir(first)), list(SET), "a set in use was pruned")
        for file in held:
            file.close()
        # The prune that left it waits for it in a process of its own.
        deadline = time.monotonic() + 20
        while first.exists() and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(first.exists())
        self.assertEqual(len(self.sets()), 32)

    def test_parallel_starts_keep_each_other_s_sets(self):
        """40 starts at once on 40 new pictures: every game reads its pieces, and afterwards the
        cache holds the 32 sets played last, whole."""
        env = dict(self.env, SDL_VIDEODRIVER="dummy")
        games = []
        for i in range(40):
            picture = self.folder / f"picture{i}.png"
            picture.write_bytes(png_bytes(3, 3, lambda x, y, i=i: (i, 40, 90)))
            err = open(self.folder / f"err{i}", "w+b")
            self.addCleanup(err.close)
            games.append((spawn([command(), picture], env=env, stderr=err), err))
        for game, _err in games:
            self.addCleanup(stop, game)

        def started(game):
            """Whether the game runs and has read its pieces: the tool has become the game, and
            the game's first reads ended the tool's holds on the set's files."""
            try:
                exe = os.readlink(f"/proc/{game.pid}/exe")
            except OSError:
                return False
            with open("/proc/locks") as locks:
                # "1: POSIX ADVISORY READ PID ...", with "->" after the number for a waiter.
                held = any(line.replace("->", "").split()[4] == str(game.pid) for line in locks)
            return exe == str(executable()) and not held

        deadline = time.monotonic() + 60
        while not all(started(g) or g.poll() is not None for g, _ in games):
            self.assertLess(time.monotonic(), deadline, "the games did not all start")
            time.sleep(0.05)
        for game, _err in games:
            stop(game)
        for i, (game, err) in enumerate(games):
            err.seek(0)
            self.assertEqual(err.read(), report(13), f"game {i}")
        # A prune that met sets in use waits for them in a process of its own.
        deadline = time.monotonic() + 20
        while len(self.sets()) != 32 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.sets()), 32)
        for folder in self.sets():
            self.assertEqual(sorted(os.listdir(folder)), list(SET), folder)


if __name__ == "__main__":
    unittest.main(verbosity=2)
