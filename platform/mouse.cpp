/*
 * Keeps no mouse state, so a poll finds no pointer position and no button counts as held.
 */
#include "platform/mouse.h"
namespace pilework {
// The chained assignment puts -1, the value of NoPosition, into both x and y.
std::int32_t pollMouse(std::int32_t& x, std::int32_t& y, std::int32_t*, std::int32_t*, std::int32_t*) { x = y = -1; return 1; }
void noteMousePosition(std::int32_t, std::int32_t) {}
void noteMouseInside(bool) {}
void noteButtonDown(std::int32_t) {}
void noteButtonUp(std::int32_t) {}
void noteWheel(std::int32_t) {}
void noteConfined(bool) {}
void noteActive(bool) {}
bool anyButtonHeld() { return false; }
void resetMouseState() {}
}  // namespace pilework
