// Watching the connection to the display: losing it ends the game like any other failure.
//
// When the X server or the Wayland compositor goes away (a crashed or ended session), or another
// X client destroys the game's window or kills its connection, the game raises code 1 ("illegal
// function call") on the window thread, so that it ends within a pass through its own exit
// sequence with one report of its own. Before the window is shown, a lost connection instead
// stops the window thread where it is, and openScreen gives up with its own result 1. So does a
// compositor that ends while SDL starts on it, whether SDL's start-up faults on that or not.
#pragma once

#include <SDL.h>

namespace pilework {

// On the window thread, before SDL's video starts: a broken X connection reaches the game from
// now on, not the X library's own handler (which writes its text and calls exit()); and until
// the first pass, a processor fault of this thread after the compositor has gone is that loss.
void prepareDisplayWatch();

// On the window thread, once `window` is shown: from now on the loss of the connection, and on
// X11 any request that the server refuses (as it does once another client has destroyed the
// window), end the game.
void watchDisplay(SDL_Window* window);

// On the window thread before and after each event pump: raises when the Wayland connection has
// broken (on X11 the library's handlers report that as it happens). Before, because the pump
// must never meet a broken connection that still holds unread events: the window decorations'
// library (libdecor's cairo plugin) then spins in its dispatch for good. Any read of the
// connection can leave it so, the graphics driver's when it pushes a frame among them.
void checkDisplay();

// Whether the connection to the display was lost; until the first pass, also whether the
// compositor has gone since the driver's test. Any thread; lock-free.
bool displayLost();

}  // namespace pilework
