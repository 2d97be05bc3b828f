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
    prefix = Path(env.get("WINEPREFIX") or Path(env["HOME"]) / ".wine")
    if (prefix / "system.reg").exists():
        return
    subprocess.run(wine_command("wineboot", "-i"), env=env, timeout=300,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
