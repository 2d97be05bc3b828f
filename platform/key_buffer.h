// The window's key buffer as the window layer fills it. Every call is made under the screen lock.
// The game reads the buffer through readKey and keySleep (platform/keyboard.h).
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace pilework {

// Stores a code (window thread, under the lock). When 15 are waiting the oldest drops out.
// Sets keyArrived.
void storeKey(std::int32_t code);

// Empties the buffer and clears keyArrived (a window that has just opened, and tests).
void resetKeyBuffer();

}  // namespace pilework
