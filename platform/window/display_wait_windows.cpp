// The window thread's sleep between passes, on Windows: there is no display connection to wait
// on (SDL reads the window's messages from its pump), so every wait is bounded by its limit, and
// the wake-up is an auto-reset event that any thread may set.
#include <windows.h>

#include <atomic>

#include "platform/window/display_wait.h"

namespace pilework {

namespace {

std::atomic<HANDLE> wakeUp{nullptr};  // made once for the process, never closed

}  // namespace

bool prepareWakeUp() {
  if (wakeUp.load() != nullptr) return true;
  HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (made == nullptr) return false;
  HANDLE expected = nullptr;
  if (!wakeUp.compare_exchange_strong(expected, made)) CloseHandle(made);
  return true;
}

void wakeWindowThread() {
  if (HANDLE event = wakeUp.load(); event != nullptr) SetEvent(event);
}

void DisplayWait::watch(SDL_Window* /*window*/) { forget(); }

void DisplayWait::forget() {
  kind = Kind::Unwatched;
  display = nullptr;
  connection = -1;
}

DisplayWait::End DisplayWait::wait(int limitMilliseconds) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return End::Display;
  const DWORD limit = limitMilliseconds < 0 ? INFINITE : static_cast<DWORD>(limitMilliseconds);
  return WaitForSingleObject(wakeUp.load(), limit) == WAIT_OBJECT_0 ? End::WakeUp : End::Limit;
}

}  // namespace pilework
