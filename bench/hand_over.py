#!/usr/bin/env python3
"""Starts a program on a connection handed over in WAYLAND_SOCKET, as a compositor hands one to
a client it starts: connects to the compositor that XDG_RUNTIME_DIR and WAYLAND_DISPLAY name and
runs the program in its own place (the same process), with that connection's descriptor in
WAYLAND_SOCKET and WAYLAND_DISPLAY unset.

Usage: bench/hand_over.py PROGRAM [ARGUMENT ...]
"""

import os
import socket
import sys

path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(path)
connection.set_inheritable(True)
env = {name: value for name, value in os.environ.items() if name != "WAYLAND_DISPLAY"}
env["WAYLAND_SOCKET"] = str(connection.fileno())
os.execvpe(sys.argv[1], sys.argv[1:], env)
