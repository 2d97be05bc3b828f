"""The harness of Pilework's process and window tests, one module per subject.

checks: failed checks and bounded waits; processes: starting and stopping children; field: what
the game shows; desktop: a virtual X server with a window manager; game: the real executable on
that desktop; shots: window captures and expected frames; bmp: BMP files; pictures and finder:
the pieces' pictures and finding them in a capture; window_case: the test case that shares one
desktop between the tests of a class; reports: the failure reports the game writes; compositors:
Wayland compositors for the game (weston without a seat, and sway, mutter and KWin nested in a
desktop).

Python 3 standard library only. The window tests need Xvfb, openbox, xdotool, xwd and xprop
(scripts/setup.sh --test).
"""
