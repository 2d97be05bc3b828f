// Watching the connection to the display, on Windows: there is none to lose. The window system is
// part of the system the game runs on, so these calls have nothing to watch.
#include "platform/window/display_loss.h"

namespace pilework {

void prepareDisplayWatch() {}

void watchDisplay(SDL_Window* /*window*/) {}

void checkDisplay() {}

bool displayLost() { return false; }

}  // namespace pilework
