// The window's mouse state and the poll that the game reads it through.
//
// The window thread keeps the state up to date from the window's messages, under the screen
// lock; the game thread reads it once per frame with pollMouse, under the same lock.
#pragma once

#include <cstdint>

namespace pilework {

// One poll of the mouse: the pointer's position in the 800 x 600 client area and the sum of the
// buttons held (1 left, 2 right, 4 middle, 8 and 16 the extra buttons). All three are -1 when
// the poll had no pointer position.
struct MouseSample {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t buttons = 0;
};

inline constexpr std::int32_t NoPosition = -1;

// When the window is active and the pointer lay inside the client area: writes the position,
// the buttons held, the wheel count and whether the pointer is confined, and returns 0.
// Otherwise writes -1 into all five and returns 1. The last three outputs may be null. Records
// the status as currentErrorCode.
std::int32_t pollMouse(std::int32_t& x, std::int32_t& y, std::int32_t* wheel, std::int32_t* buttons,
                       std::int32_t* confined);

// --- For the window thread, each call under the screen lock -----------------------------------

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
