// The window's mouse state and pollMouse.
//
// The window thread writes the state from the window's messages during its passes, under the
// screen lock; the game thread reads it once per frame through pollMouse, under the same lock. So
// a poll always sees what one finished pass left.
#include "platform/input/mouse.h"

#include <cassert>

#include "platform/input/mouse_state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen_lock.h"

namespace pilework {

namespace {

// The state, touched only by the holder of the screen lock (platform/threads.h); a debug build
// asserts it of every writer.
std::int32_t pointerX = 0;     // field column of the latest pointer movement, pixels
std::int32_t pointerY = 0;     // field row of the latest pointer movement, pixels
std::int32_t buttonsHeld = 0;  // sum of the values of the buttons held (1, 2, 4, 8, 16)
std::int32_t wheelCount = 0;   // steps forward minus steps back, wrapping at 32 bits
bool pointerInside = false;    // the pointer lay on the field when the latest message came
bool windowActive = true;      // the window has the focus and is not minimised
bool pointerConfined = false;  // the window holds the pointer captured

}  // namespace

std::int32_t pollMouse(std::int32_t& x, std::int32_t& y, std::int32_t* wheel, std::int32_t* buttons,
                       std::int32_t* confined) {
  const ScreenLockScope scope;
  const bool hasPosition = windowActive && pointerInside;
  x = hasPosition ? pointerX : NoPosition;
  y = hasPosition ? pointerY : NoPosition;
  if (wheel != nullptr) *wheel = hasPosition ? wheelCount : NoPosition;
  if (buttons != nullptr) *buttons = hasPosition ? buttonsHeld : NoPosition;
  if (confined != nullptr) *confined = hasPosition ? (pointerConfined ? 1 : 0) : NoPosition;
  currentErrorCode = hasPosition ? NoFailure : IllegalFunctionCall;
  return currentErrorCode;
}

void noteMousePosition(std::int32_t x, std::int32_t y) {
  assert(holdsScreenLock());
  pointerX = x;
  pointerY = y;
}

void noteMouseInside(bool inside) {
  assert(holdsScreenLock());
  pointerInside = inside;
}

void noteButtonDown(std::int32_t buttonValue) {
  assert(holdsScreenLock());
  buttonsHeld |= buttonValue;
}

void noteButtonUp(std::int32_t buttonValue) {
  assert(holdsScreenLock());
  buttonsHeld &= ~buttonValue;
}

void noteWheel(std::int32_t steps) {
  assert(holdsScreenLock());
  // Unsigned arithmetic wraps where a signed sum would overflow; the conversion back is modular.
  wheelCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(wheelCount) +
                                         static_cast<std::uint32_t>(steps));
}

void noteConfined(bool confined) {
  assert(holdsScreenLock());
  pointerConfined = confined;
}

void noteActive(bool active) {
  assert(holdsScreenLock());
  windowActive = active;
  // A button held through a switch of windows may have been released elsewhere.
  buttonsHeld = 0;
}

bool anyButtonHeld() { return buttonsHeld != 0; }

void resetMouseState() {
  assert(holdsScreenLock());
  pointerX = 0;
  pointerY = 0;
  buttonsHeld = 0;
  wheelCount = 0;
  pointerInside = false;
  windowActive = true;
  pointerConfined = false;
}

}  // namespace pilework
