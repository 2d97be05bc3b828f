// The choice of SDL's video driver: the one that puts the game's window on the user's display.
#pragma once

#include <cstdint>

namespace pilework {

// Starts SDL's video on a driver that shows a window, and picks how the window surface reaches
// the display on it. False when no driver can be started.
bool startVideo();

// Whether the compositor that answered the driver's test before SDL started on it has hung up the
// test's connection since, as it does when it ends: the display is gone. Waits up to
// `waitMilliseconds` for the hang-up (0: looks once). Any thread, async-signal-safe. False when no
// such connection is kept: on drivers other than wayland, and once endCompositorWatch has run.
// (The POSIX build's; Windows has no compositor.)
bool compositorLeft(std::int32_t waitMilliseconds);

// Closes the test's connection. The window thread calls it once SDL's own connection is watched
// (and when SDL starts on another driver); never from a signal handler.
void endCompositorWatch();

}  // namespace pilework
