"""The Debian package as a user meets it: built with its configure preset in a folder of the test's
build tree, checked by the desktop entry's, the metainfo's and the package's own checkers,
unpacked into a scratch root and started there through its launcher on a virtual desktop, once as
installed and once with the pictures' folder gone, and through its menu entry as GLib's menus
and file managers read it, with a picture. The same package is built through debian/
with dpkg-buildpackage from a copy of the source files, at the same time, and must hold the same
files and pass the same package checker."""

import ctypes
import hashlib
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.desktop import Desktop
from harness.finder import find_pieces
from harness.pictures import load_pictures
from harness.png import png_bytes
from harness.processes import base_env, require_tools, required_env, spawn, stop
from harness.reports import report

APP_ID = "io.github.pilework.Pilework"
MISSING_BL = report(2, site=25)
# The first piece: a BottomRight, which lies on the floor here once it has fallen, whatever the
# picture.
FIRST = ("BottomRight", 263, 487)
PR_SET_CHILD_SUBREAPER = 36


def run(args, timeout, cwd=None, env=None):
    """Runs a tool to its end; returns (exit code, standard output, standard error) as text."""
    try:
        done = subprocess.run([str(a) for a in args], cwd=cwd, env=env, capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{args[0]} did not finish in {timeout} s")
    return done.returncode, done.stdout, done.stderr


def files_under(root):
    return sorted(str(p.relative_to(root)) for p in Path(root).rglob("*") if not p.is_dir())


def contents(deb):
    """The entries of a package: mode, owner and path of each, the package's root left out."""
    code, out, err = run(["dpkg-deb", "-c", deb], 60)
    check(code == 0, f"dpkg-deb -c {deb} failed: {err}")
    entries = [line.split() for line in out.splitlines()]
    return sorted(f"{e[0]} {e[1]} {e[5]}" for e in entries if e[5] != "./")


def copy_sources(source, to):
    """Copies what a release archive of the source tree holds into `to`: the files git tracks and
    the new ones it does not ignore, as they are now; outside a git checkout, every file but the
    build folders."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode != 0:
        shutil.copytree(source, to, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "obj-*"))
        return
    for name in filter(None, listed.stdout.decode().split("\0")):
        origin = Path(source) / name
        if not os.path.lexists(origin):
            continue  # removed from the work tree, not yet from git's index
        (to / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(origin, to / name, follow_symlinks=False)


class DebhelperBuild:
    """dpkg-buildpackage -us -uc -b on a copy of the source files in a scratch folder, run beside
    the CPack build; finish() waits for it and returns the package it made."""

    def __init__(self, source, scratch, jobs):
        self.scratch = Path(scratch)
        tree = self.scratch / "pilework"
        copy_sources(source, tree)
        self.log = open(self.scratch / "dpkg-buildpackage.log", "w+")
        env = dict(os.environ, DEB_BUILD_OPTIONS=f"parallel={jobs}")
        # In a session of its own, so that cancel() ends the compilers and make with it; at low
        # priority, like every build, so that the tests that time the game keep the processor.
        self.process = subprocess.Popen(
            ["nice", "dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=env,
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)

    def cancel(self):
        """Ends the build and everything it started, if it still runs."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def finish(self, name):
        try:
            code = self.process.wait(900)
        except subprocess.TimeoutExpired:
            self.cancel()
            raise Failure("dpkg-buildpackage did not finish in 900 s")
        finally:
            self.log.seek(0)
            output = self.log.read()
            self.log.close()
        check(code == 0, f"dpkg-buildpackage failed with {code}:\n{output[-4000:]}")
        deb = self.scratch / name
        check(deb.is_file(), f"dpkg-buildpackage made no {name}:\n{output[-2000:]}")
        return deb


class Package:
    """What every test here reads: the source tree, the package's build folder, the package, the
    scratch root it is unpacked into and the same package built through debian/. Set up once for
    the module."""

    source = build = deb = root = debhelper_deb = None


package = Package()


def pack():
    """Packs the package's build folder with CPack; returns (exit code, output)."""
    code, out, err = run(["cpack", "--config", package.build / "CPackConfig.cmake"], 300,
                         cwd=package.build)
    return code, out + err


def setUpModule():
    require_tools("cmake", "cpack", "dpkg-deb", "dpkg-buildpackage", "dh", "lintian",
                  "desktop-file-validate", "update-desktop-database", "gio", "appstreamcli",
                  "man")
    package.source = Path(required_env("PILEWORK_SOURCE_DIR"))
    package.build = Path(required_env("PILEWORK_PACKAGE_BUILD"))
    jobs = str(os.cpu_count() or 2)
    scratch = unittest.enterModuleContext(tempfile.TemporaryDirectory(prefix="pw-debuild-"))
    debhelper = DebhelperBuild(package.source, scratch, jobs)
    unittest.addModuleCleanup(debhelper.cancel)
    for step in (["cmake", "--preset", "package", "-B", package.build],
                 ["cmake", "--build", package.build, "-j", jobs]):
        code, out, err = run(step, 900, cwd=package.source)
        if code != 0:
            raise Failure(f"{' '.join(map(str, step))} failed with {code}:\n"
                          f"{out[-3000:]}{err[-3000:]}")
    for old in package.build.glob("*.deb"):
        old.unlink()
    code, out = pack()
    check(code == 0, f"cpack failed with {code}:\n{out[-3000:]}")
    arch = run(["dpkg", "--print-architecture"], 10)[1].strip()
    name = f"pilework_{required_env('PILEWORK_VERSION')}_{arch}.deb"
    debs = [p.name for p in package.build.glob("*.deb")]
    check(debs == [name], f"{package.build} holds {debs}, expected exactly [{name!r}]")
    package.deb = package.build / name
    package.debhelper_deb = debhelper.finish(name)
    package.root = Path(unittest.enterModuleContext(tempfile.TemporaryDirectory(prefix="pw-root-")))
    code, _out, err = run(["dpkg-deb", "-x", package.deb, package.root], 60)
    check(code == 0, f"dpkg-deb -x failed: {err}")


class PackageTest(unittest.TestCase):
    def field(self, name):
        return run(["dpkg-deb", "-f", package.deb, name], 10)[1].strip()

    def test_control_fields_and_repacking(self):
        check(self.field("Section") == "games", f"Section {self.field('Section')!r}")
        depends = self.field("Depends")
        check("libsdl2-2.0-0" in depends and "libsdl2-image-2.0-0" in depends
              and "libc6" in depends,
              f"Depends {depends!r} does not come from the linked libraries")
        # Packing the same build again, a second later, gives the same bytes: no time of the
        # packing gets into the package.
        before = hashlib.sha256(package.deb.read_bytes()).hexdigest()
        time.sleep(1.1)
        code, out = pack()
        check(code == 0, f"packing again failed with {code}: {out[-3000:]}")
        after = hashlib.sha256(package.deb.read_bytes()).hexdigest()
        check(before == after, "packing the same build again gave different bytes")

    def test_the_checkers_find_nothing(self):
        share = package.root / "usr/share"
        code, out, err = run(["desktop-file-validate", share / f"applications/{APP_ID}.desktop"],
                             30)
        check(code == 0 and out + err == "", f"desktop-file-validate ({code}): {out}{err}")
        code, out, err = run(["appstreamcli", "validate", "--pedantic", "--no-net",
                              share / f"metainfo/{APP_ID}.metainfo.xml"], 60)
        check(code == 0, f"appstreamcli validate ({code}): {out}{err}")
        code, out, err = run(["man", "--warnings", "-l", share / "man/man6/pilework.6.gz"], 30)
        check(code == 0 and err == "", f"the manual page renders with warnings ({code}): {err}")
        # Every tag lintian shows is an error (E), a warning (W) or below; none may be of the
        # first two, in the package from CPack or in the one from debian/ (checked side by side).
        checkers = [subprocess.Popen(["lintian", "--pedantic", deb], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
                    for deb in (package.deb, package.debhelper_deb)]
        for deb, lintian in zip((package.deb, package.debhelper_deb), checkers):
            try:
                out = lintian.communicate(timeout=300)[0]
            except subprocess.TimeoutExpired:
                lintian.kill()
                lintian.communicate()
                raise Failure(f"lintian did not finish on {deb} in 300 s")
            serious = [line for line in out.splitlines() if line.startswith(("E:", "W:"))]
            check(lintian.returncode == 0 and not serious,
                  f"lintian on {deb} ({lintian.returncode}): {out}")

    def test_debian_folder_builds_the_same_files(self):
        from_cpack = contents(package.deb)
        from_debian = contents(package.debhelper_deb)
        only_cpack = sorted(set(from_cpack) - set(from_debian))
        only_debian = sorted(set(from_debian) - set(from_cpack))
        check(from_cpack == from_debian,
              f"the packages differ: only from CPack {only_cpack}, only from debian/ "
              f"{only_debian}")
        for field in ("Package", "Version", "Architecture", "Section", "Depends"):
            cpack_field = run(["dpkg-deb", "-f", package.deb, field], 10)[1].strip()
            debian_field = run(["dpkg-deb", "-f", package.debhelper_deb, field], 10)[1].strip()
            check(cpack_field == debian_field,
                  f"{field}: {cpack_field!r} from CPack, {debian_field!r} from debian/")

    def test_installing_elsewhere_gives_the_same_tree(self):
        with tempfile.TemporaryDirectory(prefix="pw-dest-") as dest:
            env = dict(base_env(dest), DESTDIR=dest)
            code, out, err = run(["cmake", "--install", package.build, "--prefix", "/opt/pilework"],
                                 120, env=env)
            check(code == 0, f"cmake --install failed with {code}: {out}{err}")
            installed = files_under(Path(dest) / "opt/pilework")
            packed = files_under(package.root / "usr")
            check(installed == packed, f"installed under another prefix: {installed}, "
                  f"packed: {packed}")


class LauncherTest(unittest.TestCase):
    """The unpacked launcher on a virtual desktop, started from a folder without pictures."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop = cls.enterClassContext(Desktop())
        cls.launcher = package.root / "usr/games/pilework"

    def start(self, picture=None):
        """Starts the launcher from an empty scratch folder, with a picture of the player's own
        written there when one is given as PNG bytes; returns the process and a reader of its
        standard error."""
        folder = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-cwd-")))
        err = self.enterContext(open(folder / "stderr.txt", "w+b"))
        args = [self.launcher]
        if picture is not None:
            (folder / "photo.png").write_bytes(picture)
            args.append("photo.png")
        game = spawn(args, cwd=folder, stdout=subprocess.DEVNULL, stderr=err,
                     env=self.desktop.env)
        self.addCleanup(stop, game)

        def error_output():
            err.flush()
            return (folder / "stderr.txt").read_bytes()
        return game, error_output

    def wait_end(self, game, timeout=15):
        try:
            return game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game was still running {timeout} s later")

    def test_starts_the_game_with_its_pictures(self):
        self.play_and_escape(*self.start())

    def test_starts_the_game_with_a_picture_of_ones_own(self):
        cache = Path(self.desktop.env["XDG_CACHE_HOME"]) / "pilework/pictures"
        def sets():  # the folders named by a picture's hash
            return {p for p in cache.iterdir() if len(p.name) == 32} if cache.exists() else set()
        before = sets()
        self.play_and_escape(*self.start(png_bytes(90, 60, lambda x, y: (x, y, 200))))
        made = sets() - before
        check(len(made) == 1, f"the cache gained {sorted(made)}, expected one folder")
        pieces = sorted(p.name for p in made.pop().iterdir())
        check(pieces == ["bl.bmp", "br.bmp", "hashes", "tl.bmp", "tr.bmp"],
              f"the folder holds {pieces}")

    def play_and_escape(self, game, error_output):

        def window():
            if game.poll() is not None:
                raise Failure(f"the game ended with {game.returncode}: {error_output()!r}")
            found = self.desktop.visible_windows("^pilework$")
            return found[0] if found else None
        window = wait_until(window, 20, "a window titled 'pilework'", interval=0.1)
        for option in ("--class", "--classname"):
            found = self.desktop.xdotool("search", "--onlyvisible", option, "^pilework$",
                                         check_rc=False).split()
            check(str(window) in found, f"the window's class ({option}) is not 'pilework'")
        self.desktop.activate(window)
        self.desktop.xdotool("key", "Escape")
        code = self.wait_end(game)
        check(code == 0 and error_output() == b"",
              f"expected exit code 0 and no report, got {code} and {error_output()!r}")

    def test_the_menu_entry_opens_a_picture_through_glib(self):
        # GLib's menus and file managers (gio, "Open With") read the entry with the cache of
        # the menu's picture types that installing a package brings up to date. The entry names
        # the installed launcher; here the package lies in a scratch root, so a copy of it
        # names the launcher there, and the rest is the installed entry's.
        share = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-share-")))
        applications = share / "applications"
        applications.mkdir()
        entry = applications / f"{APP_ID}.desktop"
        installed = (package.root / f"usr/share/applications/{APP_ID}.desktop").read_text()
        entry.write_text(installed.replace("=/usr/games/", f"={package.root}/usr/games/"))
        code, out, err = run(["update-desktop-database", applications], 30)
        check(code == 0, f"update-desktop-database failed ({code}): {out}{err}")
        env = dict(self.desktop.env, XDG_DATA_DIRS=f"{share}:/usr/share")
        for kind in ("image/jpeg", "image/png"):
            code, out, err = run(["gio", "mime", kind], 30, env=dict(env, LC_ALL="C.UTF-8"))
            offered = out.partition("Registered applications:")[2].partition(
                "Recommended applications:")[0].split()
            check(f"{APP_ID}.desktop" in offered,
                  f"GLib does not offer the entry for {kind} ({code}): {out}{err}")

        folder = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-cwd-")))
        photo = folder / "photo.png"
        photo.write_bytes(png_bytes(320, 240, lambda x, y: ((x * 7 + y * 3) % 256,
                                                            (x * y // 5) % 256,
                                                            (x * 13 ^ y * 5) % 256)))
        cache = Path(env["XDG_CACHE_HOME"]) / "pilework/pictures"
        before = set(cache.iterdir()) if cache.exists() else set()
        # gio starts the game and ends, and the game it leaves behind becomes this process's
        # child, to be waited for with its exit code.
        libc = ctypes.CDLL(None, use_errno=True)
        check(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0,
              f"prctl: {os.strerror(ctypes.get_errno())}")
        self.addCleanup(libc.prctl, PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
        # The game inherits gio's standard streams: a file, which holds the report if any.
        streams = self.enterContext(open(folder / "streams.txt", "w+b"))
        try:
            code = subprocess.run(["gio", "launch", str(entry), str(photo)], env=env, cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=streams, stderr=streams,
                                  timeout=30).returncode
        except subprocess.TimeoutExpired:
            raise Failure("gio launch did not finish in 30 s")

        def output():
            streams.flush()
            return (folder / "streams.txt").read_bytes()
        check(code == 0, f"gio launch failed ({code}): {output()!r}")
        window = wait_until(lambda: self.desktop.visible_windows("^pilework$"), 20,
                            "a window titled 'pilework'", interval=0.1)[0]
        pid = int(self.desktop.xdotool("getwindowpid", window))
        self.addCleanup(self.end_child, pid, 0)
        made = set(cache.iterdir()) - before
        check(len(made) == 1, f"the cache gained {sorted(made)}, expected one folder")
        own = load_pictures(made.pop())

        def shown():
            found = find_pieces(self.desktop.capture(window), own)
            return [(p.kind, p.x, p.y) for p in found] == [FIRST]
        wait_until(shown, 20, f"the first piece of the picture on the floor at {FIRST[1:]}")
        self.desktop.activate(window)
        self.desktop.xdotool("key", "Escape")
        code = self.end_child(pid, 15)
        check(code == 0 and output() == b"",
              f"expected exit code 0 and no report, got {code} and {output()!r}")

    @staticmethod
    def end_child(pid, timeout):
        """Waits up to `timeout` seconds for the child `pid` to end, then kills it; returns its
        exit code, or None when it had to be killed or was waited for already."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                done, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                return None
            if done:
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() >= deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                return None
            time.sleep(0.05)

    def test_without_the_pictures_folder_the_game_reports_it(self):
        pictures = package.root / "usr/share/games/pilework"
        moved = pictures.with_name("pilework.moved")
        pictures.rename(moved)
        self.addCleanup(moved.rename, pictures)
        game, error_output = self.start()
        code = self.wait_end(game)
        check(code == 2 and error_output() == MISSING_BL,
              f"expected exit code 2 and the report {MISSING_BL!r}, got {code} and "
              f"{error_output()!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
