// The screen lock: one word that tells whether the lock is free, held, or held while some thread
// may be waiting for it, plus a per-thread depth. The first level a thread takes claims the word,
// deeper levels only count, and the last level given back frees it. Taking a free lock is one
// compare-and-swap and giving it back with nobody waiting one exchange, so a frame's polls and
// drawing cost no mutex and no condition variable while the window thread sleeps. A thread that
// finds the lock held marks the word under a mutex and waits on a condition variable, and a
// release that finds the mark takes that mutex before it signals, so the signal cannot come
// between the waiter's look at the word and its wait. The word hands the lock over with acquire
// and release order, where thread checkers see it; the waits run on the steady clock.
//
// The mutex and the condition variable are never destroyed. A process can end through exit()
// from inside a library (Xlib does so when the display goes away) while the game thread still
// waits on the lock; destroying a condition variable that a thread waits on never returns.
#include "platform/screen/screen_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace pilework {

namespace {

enum LockWord : int {
  Free = 0,
  Held = 1,
  HeldMaybeWaited = 2,  // a thread may wait: the release must signal
};

struct LockState {
  std::mutex mutex;                  // held by a waiter from its look at the word to its wait
  std::condition_variable released;  // signalled when a release finds HeldMaybeWaited
  std::atomic<int> word{Free};
};
static_assert(std::atomic<int>::is_always_lock_free);

// Made in static storage and never destroyed; see the top of the file.
alignas(LockState) unsigned char lockStorage[sizeof(LockState)];
LockState& lockState = *new (lockStorage) LockState;

thread_local std::int64_t lockDepth = 0;  // levels of the lock this thread holds

bool takeIfFree() {
  int expected = Free;
  return lockState.word.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                                std::memory_order_relaxed);
}

// Under the mutex: claims the word, marking it waited, whatever it held; true when it was free.
bool claimMarked() {
  return lockState.word.exchange(HeldMaybeWaited, std::memory_order_acquire) == Free;
}

void release() {
  if (lockState.word.exchange(Free, std::memory_order_release) == HeldMaybeWaited) {
    { const std::lock_guard guard(lockState.mutex); }
    lockState.released.notify_one();
  }
}

}  // namespace

void takeScreenLevel() {
  if (lockDepth == 0 && !takeIfFree()) {
    std::unique_lock guard(lockState.mutex);
    while (!claimMarked()) lockState.released.wait(guard);
  }
  ++lockDepth;
}

bool tryTakeScreenLevel(std::int32_t milliseconds) {
  if (lockDepth == 0 && !takeIfFree()) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    std::unique_lock guard(lockState.mutex);
    while (!claimMarked()) {
      if (lockState.released.wait_until(guard, deadline) == std::cv_status::timeout) {
        if (claimMarked()) break;
        // The mark stays; the holder's release then signals nobody, which does no harm.
        return false;
      }
    }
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
