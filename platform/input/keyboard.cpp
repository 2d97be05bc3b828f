// The window's key buffer, readKey and keySleep.
//
// The window thread stores codes during its passes, under the screen lock; the game thread takes
// them out with readKey and tests for new ones with keySleep, each under the same lock for the
// moment it looks. Sleeping never holds the lock.
#include "platform/input/keyboard.h"

#include <array>
#include <cassert>

#include "platform/input/key_buffer.h"
#include "platform/runtime/sleep.h"
#include "platform/screen/screen_lock.h"

namespace pilework {

namespace {

// The buffer, a ring of KeyBufferCapacity codes, touched only by the holder of the screen lock (a
// debug build asserts it where codes are stored).
std::array<std::int32_t, KeyBufferCapacity> waitingCodes{};  // key codes, oldest at `oldest`
std::int32_t oldest = 0;                                     // slot of the oldest waiting code
std::int32_t waitingCount = 0;  // codes waiting, 0 to KeyBufferCapacity
bool keyArrived = false;        // a code was stored since the latest readKey or key test

constexpr std::int32_t TestIntervalMilliseconds = 50;  // keySleep's time between key tests

// keySleep's test: whether a code arrived since the latest readKey or test. Clears the flag; the
// code itself stays for readKey.
bool keyTest() {
  const ScreenLockScope scope;
  const bool arrived = keyArrived;
  keyArrived = false;
  return arrived;
}

// The key text of a code: one character for 1 to 255, else the character 255 and then n for the
// code n * 256 + 255.
std::string keyText(std::int32_t code) {
  if (code >= 1 && code <= 255) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(255), static_cast<char>((code >> 8) & 0xFF)};
}

}  // namespace

void storeKey(std::int32_t code) {
  assert(holdsScreenLock());
  if (waitingCount == KeyBufferCapacity) {
    oldest = (oldest + 1) % KeyBufferCapacity;
    --waitingCount;
  }
  waitingCodes[static_cast<std::size_t>((oldest + waitingCount) % KeyBufferCapacity)] = code;
  ++waitingCount;
  keyArrived = true;
}

std::string readKey() {
  std::int32_t code = 0;
  {
    const ScreenLockScope scope;
    keyArrived = false;
    if (waitingCount == 0) return {};
    code = waitingCodes[static_cast<std::size_t>(oldest)];
    oldest = (oldest + 1) % KeyBufferCapacity;
    --waitingCount;
  }
  return keyText(code);
}

void keySleep(std::int32_t milliseconds) {
  if (milliseconds == -1) {
    // The test comes first, so a code stored since the latest readKey ends the wait at once.
    while (!keyTest()) sleepMilliseconds(TestIntervalMilliseconds);
    return;
  }
  if (milliseconds <= 0) return;
  if (milliseconds < 100) {
    sleepMilliseconds(milliseconds);
    return;
  }
  std::int32_t remaining = milliseconds;
  while (remaining > TestIntervalMilliseconds) {
    if (keyTest()) return;
    sleepMilliseconds(TestIntervalMilliseconds);
    remaining -= TestIntervalMilliseconds;
  }
  sleepMilliseconds(remaining);
}

void resetKeyBuffer() {
  oldest = 0;
  waitingCount = 0;
  keyArrived = false;
}

}  // namespace pilework
