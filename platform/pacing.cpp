// The pause at the end of every frame: the system's sleep, or a wait that a key can end.
#include "platform/pacing.h"

#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace pilework {

std::int32_t pause(std::int32_t milliseconds, std::int32_t mode) {
  if (mode == PlainSleepMode) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } else if (mode == KeySleepMode) {
    keySleep(milliseconds);
  } else {
    currentErrorCode = IllegalFunctionCall;
    return IllegalFunctionCall;
  }
  currentErrorCode = NoFailure;
  return NoFailure;
}

}  // namespace pilework
