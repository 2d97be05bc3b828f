// The poll through which the game reads the window's mouse state.
//
// The window thread keeps the state up to date from the window's messages, under the screen
// lock (platform/input/mouse_state.h); the game thread reads it once per frame with pollMouse,
// under the same lock. What a poll sees: platform/threads.h.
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

}  // namespace pilework
