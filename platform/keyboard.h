// The operations through which the game reads the window's key buffer: readKey and keySleep.
//
// The window thread stores key codes under the screen lock (platform/key_buffer.h); the game
// thread takes them out one per readKey. Codes 1 to 255 are typed characters in code page 437, n *
// 256 + 255 a key with extended key number n, and CloseRequestKey the window's close button.
#pragma once

#include <cstdint>
#include <string>

namespace pilework {

inline constexpr std::int32_t EscapeKey = 27;
inline constexpr std::int32_t CloseRequestKey = 107 * 256 + 255;
inline constexpr std::int32_t KeyBufferCapacity = 15;

// The code of the key with extended key number n (1 to 255).
constexpr std::int32_t extendedKey(std::int32_t n) { return n * 256 + 255; }

// Takes the oldest waiting code and returns its key text: one character for 1 to 255, the
// character 255 and then n for an extended key, the empty text when none waits. Never waits;
// clears keyArrived in any case.
std::string readKey();

// Waits for a key: -1 without limit, testing every 50 ms; 100 or more with tests until at most
// 50 ms remain; 1 to 99 one plain sleep; 0 and other negatives return at once. Only a code
// stored since the latest readKey or test ends the wait; the code stays for readKey.
void keySleep(std::int32_t milliseconds);

}  // namespace pilework
