// The screen lock: a held flag, guarded by a mutex and waited for on a condition variable, plus a
// per-thread depth. The first level a thread takes waits for the flag to drop and raises it,
// deeper levels only count, and the last level given back drops it. The waits run on the steady
// clock, and every hand-over goes through the mutex, where thread checkers see it.
//
// The mutex and the condition variable are never destroyed. A process can end through exit()
// from inside a library (Xlib does so when the display goes away) while the game thread still
// waits on the lock; destroying a condition variable that a thread waits on never returns.
#include "platform/screen/screen_lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace pilework {

namespace {

struct LockState {
  std::mutex mutex;                  // guards held
  std::condition_variable released;  // signalled when held drops
  bool held = false;                 // some thread holds a level
};

// Made in static storage and never destroyed; see the top of the file.
alignas(LockState) unsigned char lockStorage[sizeof(LockState)];
LockState& lockState = *new (lockStorage) LockState;

thread_local std::int64_t lockDepth = 0;  // levels of the lock this thread holds

void release() {
  {
    const std::lock_guard guard(lockState.mutex);
    lockState.held = false;
  }
  lockState.released.notify_one();
}

}  // namespace

void takeScreenLevel() {
  if (lockDepth == 0) {
    std::unique_lock guard(lockState.mutex);
    lockState.released.wait(guard, [] { return !lockState.held; });
    lockState.held = true;
  }
  ++lockDepth;
}

bool tryTakeScreenLevel(std::int32_t milliseconds) {
  if (lockDepth == 0) {
    std::unique_lock guard(lockState.mutex);
    const auto timeout = std::chrono::milliseconds(std::max(milliseconds, 0));
    if (!lockState.released.wait_for(guard, timeout, [] { return !lockState.held; })) {
      return false;
    }
    lockState.held = true;
  }
  ++lockDepth;
  return true;
}

void giveBackScreenLevel() {
  if (lockDepth == 0) return;
  --lockDepth;
  if (lockDepth == 0) release();
}

bool holdsScreenLock() { return lockDepth > 0; }

}  // namespace pilework
