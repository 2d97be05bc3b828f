// The window's mouse state as the window layer writes it, from the window's messages during its
// passes. Every call is made under the screen lock (platform/threads.h). The game reads the state
// through pollMouse (platform/input/mouse.h).
#pragma once

#include <cstdint>

namespace pilework {

// The field position carried by a pointer-movement message.
void noteMousePosition(std::int32_t x, std::int32_t y);
// Whether the pointer lies on the field (left and top edges in, right and bottom out); noted for
// every message the window handles.
void noteMouseInside(bool inside);
// A button (its value 1, 2, 4, 8 or 16) joins or leaves the set held.
void noteButtonDown(std::int32_t buttonValue);
void noteButtonUp(std::int32_t buttonValue);
// Adds wheel steps: +1 for each step forward, -1 for each step back. The count wraps at 32 bits.
void noteWheel(std::int32_t steps);
// Whether the window holds the pointer captured (while a button is held).
void noteConfined(bool confined);
// The window became or stopped being the active window (or was minimised or restored): the set
// of buttons held empties in either case.
void noteActive(bool active);
// True while any button is held: the window captures the pointer meanwhile.
bool anyButtonHeld();

// Back to the state of a window that has just opened (active, no position, no buttons).
void resetMouseState();

}  // namespace pilework
