"""Windows programs under Wine: the command that runs one, and its environment."""

import os
import subprocess
from pathlib import Path

from harness.processes import required_env


def wine_command(exe, *args):
    """The command that runs the Windows program `exe` with `args` under PILEWORK_WINE."""
    return [required_env("PILEWORK_WINE"), str(exe), *[str(a) for a in args]]


def program_command(exe, *args):
    """The command that runs `exe`: under Wine when PILEWORK_WINE names it (the Windows build's
    tests), else as it is."""
    if os.environ.get("PILEWORK_WINE"):
        return wine_command(exe, *args)
    return [str(exe), *[str(a) for a in args]]


def wine_env(base=None, **extra):
    """`base` (this process's environment by default) with Wine's own messages off and `extra`;
    WINEPREFIX, when set, is the build's prefix and is kept."""
    env = dict(os.environ if base is None else base)
    env["WINEDEBUG"] = "-all"
    env.update(extra)
    return env


def prepare_prefix(env):
    """Makes the Wine prefix that `env` names, if it is not there yet, so that Wine's messages
    about making it go nowhere instead of onto the first program's standard error."""
    prefix = wine_prefix(env)
    if (prefix / "system.reg").exists():
        return
    subprocess.run(wine_command("wineboot", "-i"), env=env, timeout=300,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def wine_prefix(env):
    """The Wine prefix that `env` names."""
    return Path(env.get("WINEPREFIX") or Path(env["HOME"]) / ".wine")


def unix_path(windows_path, env):
    """The file of this machine that `windows_path` names in the prefix of `env`: C: is the
    prefix's drive_c, Z: the machine's root, as Wine sets them up."""
    drive, _, rest = windows_path.partition(":\\")
    parts = [p for p in rest.split("\\") if p]
    roots = {"c": wine_prefix(env) / "drive_c", "z": Path("/")}
    if drive.lower() not in roots:
        raise ValueError(f"{windows_path}: not on the C: or Z: drive")
    return roots[drive.lower()].joinpath(*parts)


def local_pictures(env):
    """The game's cache of cut pictures in the prefix of `env`: the pictures folder of the users'
    local application data (one user, the one Wine runs as)."""
    users = wine_prefix(env) / "drive_c" / "users"
    local = sorted(p for p in users.glob("*/AppData/Local") if p.parts[-3] != "Public")
    return local[0] / "Pilework" / "pictures"
