// The pause of the browser build, where a page of one thread does what the window thread does on
// the desktop. The window's side sets the work once its canvas is ready; the browser's plain
// sleep runs it before it gives the page back to the browser and again once the browser returns.
#pragma once

namespace pilework {

// The work of a pass: the page's input events into the mouse state and key codes, the frame's
// changed rows onto the canvas. `beforeSleep` tells the pass that opens a pause, and so follows
// the game's work since the last pause, from the pass that closes it. Null for none. Set by
// openScreen, taken away by its exit step.
using PauseWork = void (*)(bool beforeSleep);
void setPauseWork(PauseWork work);

}  // namespace pilework
