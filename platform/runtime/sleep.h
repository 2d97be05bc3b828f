// The plain millisecond sleep of every thread, signal handlers included.
#pragma once

#include <cstdint>

namespace pilework {

// Sleeps about `milliseconds` (0 and negatives return at once), resuming after every signal
// that interrupts it until the whole time has passed. Async-signal-safe: one system call in a
// loop, no lock and no allocation, so the exit sequence may call it from a signal handler.
void sleepMilliseconds(std::int32_t milliseconds);

}  // namespace pilework
