// The pause at the end of every frame: the system's sleep, or a wait that a key can end.
#include "platform/input/pacing.h"

#include "platform/input/keyboard.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/sleep.h"

namespace pilework {

std::int32_t pause(std::int32_t milliseconds, std::int32_t mode) {
  if (mode == PlainSleepMode) {
    sleepMilliseconds(milliseconds);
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
