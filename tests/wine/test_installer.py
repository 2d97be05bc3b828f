"""The Windows installer under Wine, in a Wine prefix of its own: a silent install, the Start-menu
shortcut and the entry in the list of installed programs, the installed game started through the
shortcut (so from the shortcut's working folder) and showing its window, the game offered in
"Open with" for the picture types without becoming any type's default program, and a silent
uninstall that leaves neither the folder, the shortcut, the entry nor the "Open with" keys."""

import struct
import subprocess
import unittest
from pathlib import Path

from harness.checks import check, wait_until
from harness.field import SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.processes import required_env
from harness.window_case import WindowTestCase
from harness.wine import prepare_prefix, wine_command, wine_env

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Pilework"
# Each install mode: its command-line switch, the registry root of its entry and the place of
# its Start-menu shortcut in the prefix.
MODES = [
    ("/CurrentUser", "HKCU",
     "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Pilework.lnk"),
    ("/AllUsers", "HKLM", "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pilework.lnk"),
]
INSTALLED = {"pilework.exe", "SDL2.dll", "SDL2_image.dll", "bl.bmp", "br.bmp", "tl.bmp", "tr.bmp",
             "LICENSE.txt", "LIBRARIES.txt", "README.txt", "uninstall.exe"}
APPLICATION_KEY = r"Software\Classes\Applications\pilework.exe"
OPEN_WITH_KEY = r"Software\Classes\{}\OpenWithProgids"
PICTURE_TYPES = [".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".tif", ".tiff", ".tga"]
# A fresh prefix is made on the first run, which takes most of a minute on a busy machine.
INSTALL_SECONDS = 180


def shortcut_strings(data):
    """The name, relative path, working folder, arguments and icon of a shell link (.lnk), each
    None when the link has none."""
    check(data[:4] == b"\x4c\x00\x00\x00", "the shortcut is not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x01:  # the target's item list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x02:  # the link information
        at += struct.unpack_from("<I", data, at)[0]
    unicode = bool(flags & 0x80)
    strings = {}
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "working"),
                      (0x20, "arguments"), (0x40, "icon")):
        strings[name] = None
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            size = count * (2 if unicode else 1)
            # Some writers count the terminator in too.
            text = data[at:at + size].decode("utf-16-le" if unicode else "latin-1")
            strings[name] = text.rstrip("\0")
            at += size
    return strings


class InstallerTest(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The desktop's own home holds the new prefix, so nothing of the build's prefix is seen.
        cls.prefix = cls.desktop.home / "wine"
        cls.desktop.env = wine_env(cls.desktop.env, WINEPREFIX=str(cls.prefix))
        prepare_prefix(cls.desktop.env)
        cls.addClassCleanup(cls.stop_wine_server)

    @classmethod
    def stop_wine_server(cls):
        server = Path(required_env("PILEWORK_WINE")).with_name("wineserver")
        subprocess.run([str(server), "-k"], env=cls.desktop.env, timeout=30,
                       capture_output=True)

    def wine(self, *args, timeout=60):
        done = subprocess.run(wine_command(*args), env=self.desktop.env, timeout=timeout,
                              capture_output=True, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode(errors="replace").replace("\r", "")

    def registry_values(self, root, key=UNINSTALL_KEY):
        """The values of the key, by name ("(Default)" included when it is set), or None."""
        code, out = self.wine("reg", "query", f"{root}\\{key}")
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def unix_path(self, windows_path):
        code, out = self.wine("winepath", "-u", windows_path)
        check(code == 0, f"winepath -u {windows_path} failed")
        return Path(out.strip())

    def test_install_start_and_uninstall(self):
        for switch, root, shortcut in MODES:
            with self.subTest(mode=switch):
                self.install_start_and_uninstall(switch, root, shortcut)

    def install_start_and_uninstall(self, switch, root, shortcut):
        self.defaults_before = self.type_defaults()
        setup = required_env("PILEWORK_SETUP")
        code, _ = self.wine(setup, "/S", switch, timeout=INSTALL_SECONDS)
        check(code == 0, f"the silent install ended with {code}")

        values = self.registry_values(root)
        check(values is not None, f"no entry {root}\\{UNINSTALL_KEY} after the install")
        check(values.get("DisplayName") == "Pilework"
              and values.get("DisplayVersion") == required_env("PILEWORK_VERSION")
              and values.get("Publisher") == "The Pilework developers",
              f"the installed programs entry: {values}")
        location = values["InstallLocation"]
        folder = self.unix_path(location)
        check({p.name for p in folder.iterdir()} == INSTALLED,
              f"installed files: {sorted(p.name for p in folder.iterdir())}")

        self.check_open_with(root, location)

        links = list(self.prefix.glob(shortcut))
        check(len(links) == 1, f"Start-menu shortcuts: {links}")
        link = shortcut_strings(links[0].read_bytes())
        check(link["working"] == location,
              f"the shortcut's working folder: {link['working']!r}, not {location!r}")
        check(link["icon"] == location + "\\pilework.exe", f"the shortcut's icon: {link['icon']}")

        self.start_through_the_shortcut(links[0])

        code, _ = self.wine(str(folder / "uninstall.exe"), "/S")
        check(code == 0, f"the silent uninstall ended with {code}")
        # The uninstaller goes on in a copy of itself, so that it can remove its own file.
        wait_until(lambda: not folder.exists(), 60, f"the uninstall to remove {folder}")
        check(not links[0].exists(), "the Start-menu shortcut is still there")
        check(self.registry_values(root) is None, "the installed programs entry is still there")
        self.check_open_with_gone(root)

    def type_defaults(self):
        """Each picture type's default program, as the shell sees it (HKCR merges the user's
        classes over the machine's)."""
        return {t: (self.registry_values("HKCR", t) or {}).get("(Default)") for t in PICTURE_TYPES}

    def check_open_with(self, root, location):
        application = self.registry_values(root, APPLICATION_KEY)
        check(application is not None and application.get("FriendlyAppName") == "Pilework",
              f"the application key {root}\\{APPLICATION_KEY}: {application}")
        command = self.registry_values(root, APPLICATION_KEY + r"\shell\open\command")
        expected = f'"{location}\\pilework.exe" "%1"'
        check(command is not None and command.get("(Default)") == expected,
              f"the open command: {command}, expected {expected!r}")
        supported = self.registry_values(root, APPLICATION_KEY + r"\SupportedTypes") or {}
        check(set(supported) == set(PICTURE_TYPES), f"the supported types: {sorted(supported)}")
        for picture_type in PICTURE_TYPES:
            progids = self.registry_values(root, OPEN_WITH_KEY.format(picture_type))
            check(progids is not None and r"Applications\pilework.exe" in progids,
                  f"{picture_type}'s OpenWithProgids: {progids}")
        check(self.type_defaults() == self.defaults_before,
              f"the types' default programs changed: {self.type_defaults()}, before "
              f"{self.defaults_before}")

    def check_open_with_gone(self, root):
        check(self.registry_values(root, APPLICATION_KEY) is None,
              f"{root}\\{APPLICATION_KEY} is still there")
        for picture_type in PICTURE_TYPES:
            progids = self.registry_values(root, OPEN_WITH_KEY.format(picture_type))
            check(progids is None or r"Applications\pilework.exe" not in progids,
                  f"{picture_type}'s OpenWithProgids still offers the game: {progids}")
        check(self.type_defaults() == self.defaults_before,
              f"the types' default programs after the uninstall: {self.type_defaults()}")

    def start_through_the_shortcut(self, link):
        # start opens the shortcut as the desktop does: its target in its working folder. It
        # does not wait for a program that a shortcut starts, so the game is watched through its
        # window: it shows the pieces only when it found its pictures in that folder, and Esc
        # closes it.
        # The game inherits start's streams, so start's are not kept open by the test.
        code = subprocess.run(wine_command("start", "/unix", link), env=self.desktop.env,
                              timeout=60, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
        check(code == 0, f"start ended with {code}")

        def shown():
            return self.desktop.visible_windows("^pilework$") or None
        window = wait_until(shown, 60, "the installed game's window")[0]
        _x, _y, width, height = self.desktop.geometry(window)
        check((width, height) == (SCREEN_W, SCREEN_H), f"window {width} x {height}")
        wait_until(lambda: self.seen_in(window), 30, "the first piece in the installed game")
        self.desktop.activate(window)
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.desktop.visible_windows("^pilework$"), 20,
                   "the installed game to end on Esc")

    def seen_in(self, window):
        return find_pieces(self.desktop.capture(window), self.pictures)


if __name__ == "__main__":
    unittest.main(verbosity=2)
