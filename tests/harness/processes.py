"""Child processes of the tests: started so that they die with the harness, stopped and reaped,
given a clean environment, and found through the variables CTest sets."""

import ctypes
import os
import shutil
import signal
import subprocess
from pathlib import Path

from harness.checks import Failure, check

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: if the harness dies, even by SIGKILL from a test timeout,
    # the child gets SIGKILL too, so no X server or game outlives the test.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(args, closed=(), **kwargs):
    """Starts a child that dies with the harness, its standard input from /dev/null unless
    given; `closed` lists descriptors it starts without."""
    def prepare():
        _die_with_parent()
        for descriptor in closed:
            os.close(descriptor)

    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.Popen(args, preexec_fn=prepare, **kwargs)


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
