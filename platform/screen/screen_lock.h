// The screen lock: one counted lock that the game thread and the window thread share.
//
// The game takes it for a whole frame and every drawing operation takes one level more for
// itself; the window thread takes it for each pass with a timed attempt, so that it can look at
// its stop flag while the game draws. What only the holder may touch: platform/threads.h.
#pragma once

#include <cstdint>

namespace pilework {

// Takes one level for the calling thread: the first level waits until no other thread holds the
// lock, deeper levels only count.
void takeScreenLevel();

// Takes one level if the lock comes free within `milliseconds`; at once when this thread already
// holds a level. True when taken.
bool tryTakeScreenLevel(std::int32_t milliseconds);

// Gives back one level; the last one releases the lock. A thread that holds none gives back
// nothing.
void giveBackScreenLevel();

// True while the calling thread holds at least one level.
bool holdsScreenLock();

// One level for a scope: a drawing operation, a look at the input state, a test.
class ScreenLockScope {
 public:
  ScreenLockScope() { takeScreenLevel(); }
  ~ScreenLockScope() { giveBackScreenLevel(); }
  ScreenLockScope(const ScreenLockScope&) = delete;
  ScreenLockScope& operator=(const ScreenLockScope&) = delete;
};

}  // namespace pilework
