// The choice of SDL's video driver: the one that puts the game's window on the user's display.
#pragma once

namespace pilework {

// Starts SDL's video on a driver that shows a window, and picks how the window surface reaches
// the display on it. False when no driver can be started.
bool startVideo();

}  // namespace pilework
