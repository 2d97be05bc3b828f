// The choice of SDL's video driver: the one that puts the game's window on the user's display.
#pragma once

namespace pilework {

// Starts SDL's video on a driver that shows a window. False when none can be started.
bool startVideo();

}  // namespace pilework
