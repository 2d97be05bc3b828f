// The pause at the end of every frame.
#pragma once

#include <cstdint>

namespace pilework {

inline constexpr std::int32_t KeySleepMode = 0;
inline constexpr std::int32_t PlainSleepMode = 1;

// Mode 1 sleeps `milliseconds` with the system's sleep, mode 0 is keySleep(milliseconds); both
// return 0. Any other mode returns 1 at once. Records the status as currentErrorCode.
std::int32_t pause(std::int32_t milliseconds, std::int32_t mode);

}  // namespace pilework
