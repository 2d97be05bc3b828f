// The window's key buffer as the window layer fills it. Every call is made under the screen lock
// (platform/threads.h).
// The game reads the buffer through readKey and keySleep (platform/input/keyboard.h).
#pragma once

#include <cstdint>

#include "platform/input/key_codes.h"

namespace pilework {

// Stores a code (window thread, under the lock). When 15 are waiting the oldest drops out; a
// keySleep in progress ends.
void storeKey(std::int32_t code);

// Empties the buffer and forgets that a code arrived (a window that has just opened, and tests).
void resetKeyBuffer();

}  // namespace pilework
