"""The Debian package as a user meets it: built with its configure preset in a folder of the test's
build tree, checked by the desktop entry's, the metainfo's and the package's own checkers,
unpacked into a scratch root and started there through its launcher on a virtual desktop, once as
installed and once with the pictures' folder gone."""

import hashlib
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness.checks import Failure, check, wait_until
from harness.desktop import Desktop
from harness.processes import base_env, require_tools, required_env, spawn, stop
from harness.reports import report

APP_ID = "io.github.pilework.Pilework"
MISSING_BL = report(2, site=25)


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


class Package:
    """What every test here reads: the source tree, the package's build folder, the package and
    the scratch root it is unpacked into. Set up once for the module."""

    source = build = deb = root = None


package = Package()


def pack():
    """Packs the package's build folder with CPack; returns (exit code, output)."""
    code, out, err = run(["cpack", "--config", package.build / "CPackConfig.cmake"], 300,
                         cwd=package.build)
    return code, out + err


def setUpModule():
    require_tools("cmake", "cpack", "dpkg-deb", "lintian", "desktop-file-validate",
                  "appstreamcli", "man")
    package.source = Path(required_env("PILEWORK_SOURCE_DIR"))
    package.build = Path(required_env("PILEWORK_PACKAGE_BUILD"))
    jobs = str(os.cpu_count() or 2)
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
    package.root = Path(unittest.enterModuleContext(tempfile.TemporaryDirectory(prefix="pw-root-")))
    code, _out, err = run(["dpkg-deb", "-x", package.deb, package.root], 60)
    check(code == 0, f"dpkg-deb -x failed: {err}")


class PackageTest(unittest.TestCase):
    def field(self, name):
        return run(["dpkg-deb", "-f", package.deb, name], 10)[1].strip()

    def test_control_fields_and_repacking(self):
        check(self.field("Section") == "games", f"Section {self.field('Section')!r}")
        depends = self.field("Depends")
        check("libsdl2-2.0-0" in depends and "libc6" in depends,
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
        # first two.
        code, out, err = run(["lintian", "--pedantic", package.deb], 300)
        serious = [line for line in out.splitlines() if line.startswith(("E:", "W:"))]
        check(code == 0 and not serious, f"lintian ({code}): {out}{err}")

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

    def start(self):
        """Starts the launcher from an empty scratch folder; returns the process and a reader of
        its standard error."""
        folder = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="pw-cwd-")))
        err = self.enterContext(open(folder / "stderr.txt", "w+b"))
        game = spawn([self.launcher], cwd=folder, stdout=subprocess.DEVNULL, stderr=err,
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
        game, error_output = self.start()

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
