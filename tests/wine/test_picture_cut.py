"""The player's picture on Windows without a window, through the game's own choice of its play
folder (the play-folder probe): the same files cut under Wine and by the Linux picture tool give
the same pieces, PNG, WebP, BMP, TGA and TIFF byte for byte and JPEG within 3 in every channel
(the decoders differ: stb on Windows, libjpeg-turbo on Linux), also for a picture whose path is
longer than MAX_PATH; a picture that cannot be used ends with the Linux tool's line and code and
leaves the cache as it was; a link (a Linux symbolic link in the prefix's drive, which Wine shows
as a reparse point) where a cache folder should be, and a pictures folder of another user, are
refused as on Linux; and the options are read as the pilework command reads them.

The Linux tool is built for this machine from the same tree, in a folder of the Windows build's
own (PILEWORK_HOST_BUILD), the first time this test runs."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness.bmp import read_bmp
from harness.checks import check
from harness.field import PICTURE_FILES
from harness.png import png_bytes
from harness.processes import required_env
from harness.wine import (local_pictures, prepare_prefix, unix_path, wine_command, wine_env,
                          wine_prefix)

RUN_SECONDS = 60
JPEG_TOLERANCE = 3
NOBODY = 65534


def setUpModule():
    prepare_prefix(wine_env())


def host_picture_tool():
    """The Linux picture cutter, built for this machine on first use."""
    build = Path(required_env("PILEWORK_HOST_BUILD"))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "PILEWORK_"))}
    for command in (["cmake", "-S", required_env("PILEWORK_SOURCE"), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DPILEWORK_TESTS=OFF"],
                    ["cmake", "--build", str(build), "--target", "pilework-picture-cut",
                     "-j4"]):
        done = subprocess.run(command, capture_output=True, env=env, timeout=600)
        check(done.returncode == 0, f"{' '.join(command)} failed:\n"
              f"{done.stdout.decode(errors='replace')[-3000:]}"
              f"{done.stderr.decode(errors='replace')[-3000:]}")
    return build / "picture" / "pilework-picture-cut"


def noise(x, y):
    """A pattern with no two neighbours alike, so that every pixel of a piece tells."""
    value = (x * 7919 + y * 104729 + (x * y) % 251) & 0xFFFFFF
    return value >> 16, (value >> 8) & 0xFF, value & 0xFF


# PNG files in the forms the decoders differ in most: sizes that the fit scales up and down,
# alpha over black, palette with transparency, 16 bits a channel, grey.
PNG_FIXTURES = {
    "wide.png": lambda: png_bytes(1000, 500, noise),
    "small.png": lambda: png_bytes(97, 61, noise),
    "alpha.png": lambda: png_bytes(320, 240, lambda x, y: (*noise(x, y), (x + y) % 256),
                                   colour_type=6),
    "palette.png": lambda: png_bytes(200, 300, lambda x, y: ((x // 7 + y // 5) % 4,),
                                     colour_type=3,
                                     palette=[(250, 10, 10), (10, 250, 10), (10, 10, 250),
                                              (200, 200, 20)],
                                     alpha=[255, 128, 0]),
    "deep.png": lambda: png_bytes(150, 150, lambda x, y: (x * 400, y * 400, 65535 - x * y),
                                  bit_depth=16),
    "grey.png": lambda: png_bytes(640, 480, lambda x, y: ((x ^ y) & 0xFF,), colour_type=0),
}


class PictureCutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = host_picture_tool()
        cls.scratch = Path(cls.enterClassContext(tempfile.TemporaryDirectory(prefix="pw-wc-")))
        cls.env = wine_env(LC_ALL="C.UTF-8")
        for name, make in PNG_FIXTURES.items():
            (cls.scratch / name).write_bytes(make())
        cls.fixture("jpeg", 1024, 768, "photo.jpg")
        # The other formats, each through its own decoder: libwebp, libtiff, SDL2_image's own.
        cls.lossless = [*PNG_FIXTURES, "quadrants.webp", "photo.bmp", "photo.tga", "photo.tif"]
        fixtures = Path(required_env("PILEWORK_SOURCE")) / "tests/picture_fixtures"
        # A JPEG of ink (CMYK, Adobe's form), which stb turns into light itself.
        for name in ("quadrants.webp", "ink.jpg"):
            (cls.scratch / name).write_bytes((fixtures / name).read_bytes())
        for kind, name in (("bmp", "photo.bmp"), ("tga", "photo.tga"), ("tiff", "photo.tif")):
            cls.fixture(kind, 640, 400, name)

    @classmethod
    def fixture(cls, kind, width, height, name):
        done = subprocess.run(
            wine_command(required_env("PILEWORK_PICTURE_FIXTURE"), kind, width, height, name),
            cwd=cls.scratch, env=cls.env, capture_output=True, timeout=RUN_SECONDS)
        check(done.returncode == 0, f"the fixture {name} was not written: {done.stderr!r}")

    def linux_cut(self, name):
        """(code, standard error, the piece files' bytes) from the Linux tool."""
        with tempfile.TemporaryDirectory(prefix="pw-wl-") as cache:
            env = {"PATH": os.environ["PATH"], "XDG_CACHE_HOME": cache, "HOME": cache}
            done = subprocess.run([str(self.tool), name], cwd=self.scratch, env=env,
                                  capture_output=True, timeout=RUN_SECONDS)
            folder = Path(done.stdout.decode().strip())
            pieces = [(folder / f).read_bytes() for f in PICTURE_FILES] if done.returncode == 0 \
                else None
        return done.returncode, done.stderr, pieces

    def wine_cut(self, *args, folder=None):
        """(code, standard error, the piece files' bytes) from the game's choice under Wine for
        the command line `args`; the set's folder goes into the list `folder` when one is given."""
        done = subprocess.run(wine_command(required_env("PILEWORK_PLAY_PROBE"), *args),
                              cwd=self.scratch, env=self.env, capture_output=True,
                              timeout=RUN_SECONDS)
        pieces = None
        if done.returncode == 0:
            found = unix_path(done.stdout.decode().strip(), self.env)
            check(found.parent == local_pictures(self.env), f"the set is in {found}")
            pieces = [(found / f).read_bytes() for f in PICTURE_FILES]
            if folder is not None:
                folder.append(found)
        return done.returncode, done.stderr.replace(b"\r\n", b"\n"), pieces

    def test_lossless_pieces_are_the_linux_pieces(self):
        for name in self.lossless:
            with self.subTest(picture=name):
                linux, wine = self.linux_cut(name), self.wine_cut(name)
                check(linux[0] == 0 and wine[0] == 0, f"codes {linux[:2]} and {wine[:2]}")
                for file, ours, theirs in zip(PICTURE_FILES, wine[2], linux[2]):
                    check(ours == theirs, f"{name}: {file} differs from the Linux cut")

    def test_jpeg_pieces_within_three_of_the_linux_pieces(self):
        for name in ("photo.jpg", "ink.jpg"):
            with self.subTest(picture=name):
                self.check_within_three(name)

    def check_within_three(self, name):
        linux, wine = self.linux_cut(name), self.wine_cut(name)
        check(linux[0] == 0 and wine[0] == 0, f"codes {linux[:2]} and {wine[:2]}")
        for file, ours, theirs in zip(PICTURE_FILES, wine[2], linux[2]):
            check(len(ours) == len(theirs), f"{file}: {len(ours)} bytes, Linux {len(theirs)}")
            with tempfile.TemporaryDirectory() as folder:
                (Path(folder) / "w.bmp").write_bytes(ours)
                (Path(folder) / "l.bmp").write_bytes(theirs)
                width, height, wine_rows = read_bmp(Path(folder) / "w.bmp")
                _, _, linux_rows = read_bmp(Path(folder) / "l.bmp")
            for y in range(height):
                for x in range(width):
                    a, b = wine_rows[y][x], linux_rows[y][x]
                    if max(abs(p - q) for p, q in zip(a, b)) > JPEG_TOLERANCE:
                        self.fail(f"{name}, {file} ({x}, {y}): {a} under Wine, {b} on Linux")

    def test_files_alike_in_size_and_times_are_told_apart(self):
        # Two files of the same size and times, and a file written over with its times set back:
        # a file is known by its volume and index and its change time, not its name or times.
        first, second = self.scratch / "first.png", self.scratch / "second.png"
        # The same indexes under two palettes: files of one size with different pictures.
        for file, palette in ((first, [(200, 30, 30), (30, 200, 30), (30, 30, 200)]),
                              (second, [(30, 30, 200), (200, 200, 30), (200, 30, 200)])):
            file.write_bytes(png_bytes(64, 48, lambda x, y: ((x // 3 + y // 2) % 3,),
                                       colour_type=3, palette=palette))
        check(first.stat().st_size == second.stat().st_size, "the two files differ in size")
        settled = first.stat().st_mtime - 60
        for file in (first, second):
            os.utime(file, (settled, settled))
        runs = {name: [self.wine_cut(name) for _ in range(2)] for name in ("first.png",
                                                                          "second.png")}
        for name, (cut, again) in runs.items():
            check(cut[0] == 0 and cut == again, f"{name}: {cut[:2]}, then {again[:2]}")
            check(cut[2] == self.linux_cut(name)[2], f"{name}: not its own pieces")
        check(runs["first.png"][0][2] != runs["second.png"][0][2], "the same pieces for both")
        # The first file written over with the second's bytes, its times put back.
        first.write_bytes(second.read_bytes())
        os.utime(first, (settled, settled))
        check(self.wine_cut("first.png")[2] == runs["second.png"][0][2],
              "a file written over with its times put back kept its old pieces")

    def test_a_picture_beyond_max_path(self):
        # Named from the working folder with '/' and '..', its whole path past 260 characters.
        parts = [f"a folder with a name of forty characters {i}" for i in range(8)]
        deep = self.scratch.joinpath("deep", *parts)
        deep.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.scratch / "wide.png", deep / "wide.png")
        check(len(f"Z:{deep / 'wide.png'}") > 300, f"{deep} is not deep enough")
        name = "deep/" + "\\".join(parts) + "\\..\\" + parts[-1] + "/wide.png"
        linux = self.linux_cut(str(deep.relative_to(self.scratch) / "wide.png"))
        wine = self.wine_cut(name)
        check(wine[0] == 0 and wine[2] == linux[2], f"under Wine {wine[:2]}, on Linux {linux[:2]}")

    def test_links_and_another_user_s_folder_refused_as_on_linux(self):
        # The set of small.png in the cache, then a link planted in place of each folder of the
        # cache in turn, with what it was moved to outside the cache.
        sets = []
        check(self.wine_cut("small.png", folder=sets)[0] == 0, "small.png was not cut")
        pictures = local_pictures(self.env)
        places = {"Pilework/ a link": pictures.parent, "pictures/ a link": pictures,
                  "a set a link": sets[0]}
        drive = wine_prefix(self.env) / "drive_c"
        linked = " is a symbolic link, which pilework does not follow; remove it"
        rows = [(name, place, linked) for name, place in places.items()]
        rows.append(("pictures/ another user's", pictures,
                     " belongs to another user; remove or rename it"))
        for name, place, reason in rows:
            with self.subTest(name):
                if name == "pictures/ another user's" and os.geteuid() != 0:
                    self.skipTest("giving a folder to another user takes root")
                outside = Path(tempfile.mkdtemp(prefix="pw-wo-", dir=self.scratch))
                moved = outside / place.name
                if reason == linked:
                    place.rename(moved)
                    place.symlink_to(moved)
                else:
                    os.chown(place, NOBODY, NOBODY)
                try:
                    before = sorted(outside.rglob("*")), sorted(pictures.parent.rglob("*"))
                    windows = "C:\\" + "\\".join(place.relative_to(drive).parts)
                    line = f"pilework: small.png: the cache folder {windows}{reason}\n"
                    refused = self.wine_cut("small.png")[:2]
                    check(refused == (73, line.encode()), f"{refused}, expected 73 and {line!r}")
                    after = sorted(outside.rglob("*")), sorted(pictures.parent.rglob("*"))
                    check(after == before, "written through a link or into another's folder")
                finally:
                    if reason == linked:
                        place.unlink()
                        moved.rename(place)
                    else:
                        os.chown(place, os.geteuid(), os.getegid())
                    shutil.rmtree(outside)

    def test_options_as_on_linux(self):
        usage = b"usage: pilework [--help | --version | PICTURE]\n"
        shutil.copyfile(self.scratch / "small.png", self.scratch / "-small.png")
        rows = [
            (["--bogus"], 64, b"pilework: unknown option --bogus\n" + usage),
            (["-x", "a.png"], 64, b"pilework: unknown option -x\n" + usage),
            (["a.png", "b.png"], 64, b"pilework: one picture at most\n" + usage),
            (["--", "-missing.png"], 66, b"pilework: -missing.png: No such file or directory\n"),
        ]
        for args, code, err in rows:
            with self.subTest(args=args):
                wine = self.wine_cut(*args)
                check(wine[:2] == (code, err), f"{wine[:2]}, expected {code} and {err!r}")
        wine = self.wine_cut("--", "-small.png")
        check(wine[0] == 0 and wine[2] == self.linux_cut("-small.png")[2],
              f"-- -small.png did not play -small.png: {wine[:2]}")
        # The game itself answers on the standard output it was handed, and opens no window.
        version = f"pilework {required_env('PILEWORK_VERSION')}\n".encode()
        for option in ("--version", "--help"):
            with self.subTest(option=option):
                done = subprocess.run(wine_command(required_env("PILEWORK_EXE"), option),
                                      env=self.env, capture_output=True,
                                      stdin=subprocess.DEVNULL, timeout=RUN_SECONDS)
                check((done.returncode, done.stderr) == (0, b""),
                      f"{option}: {done.returncode}, {done.stderr!r}")
                if option == "--version":
                    check(done.stdout == version, f"--version printed {done.stdout!r}")
                    continue
                check(done.stdout.startswith(usage), f"--help printed {done.stdout!r}")
                for word in (b"--help", b"--version", b"  --  ", b"PICTURE", b"JPEG", b"64"):
                    check(word in done.stdout, f"--help says nothing of {word!r}")

    def test_unusable_pictures_end_as_on_linux(self):
        (self.scratch / "note.png").write_text("a note, not a picture\n")
        (self.scratch / "empty.png").write_bytes(b"")
        (self.scratch / "folder.png").mkdir(exist_ok=True)
        whole = (self.scratch / "photo.jpg").read_bytes()
        (self.scratch / "short.jpg").write_bytes(whole[:len(whole) // 2])
        table = [("note.png", 65), ("empty.png", 65), ("missing.png", 66), ("short.jpg", 65),
                 ("folder.png", 66)]
        cache = local_pictures(self.env).parent
        for name, code in table:
            with self.subTest(picture=name):
                before = sorted(cache.rglob("*")) if cache.exists() else []
                linux, wine = self.linux_cut(name), self.wine_cut(name)
                check(wine[:2] == linux[:2] and wine[0] == code,
                      f"under Wine {wine[:2]}, on Linux {linux[:2]}, expected code {code}")
                after = sorted(cache.rglob("*")) if cache.exists() else []
                check(after == before, f"the cache changed: {sorted(set(after) - set(before))}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
