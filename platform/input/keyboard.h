// The operations through which the game reads the window's key buffer: readKey and keySleep.
//
// The window thread stores key codes (platform/input/key_codes.h) under the screen lock; the game
// thread takes them out one per readKey. Which thread may call what: platform/threads.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/input/key_codes.h"

namespace pilework {

inline constexpr std::int32_t KeyBufferCapacity = 15;

// Takes the oldest waiting code and returns its key text: one character for 1 to 255, the
// character 255 and then n for an extended key, the empty text when none waits. Never waits; a
// later keySleep waits for a code stored after this call.
std::string readKey();

// Waits for a key: -1 without limit, testing every 50 ms; 100 or more with tests until at most
// 50 ms remain; 1 to 99 one plain sleep; 0 and other negatives return at once. Only a code
// stored since the latest readKey or test ends the wait; the code stays for readKey.
void keySleep(std::int32_t milliseconds);

}  // namespace pilework
