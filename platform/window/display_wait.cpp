// The window thread's sleep between passes: poll() on the display connection and the wake-up.
//
// Before it blocks, the wait makes sure that nothing is waiting already where poll() cannot see
// it: events that SDL queued itself (a window event sent while a pass handled another), events
// that the X library read off the connection while it waited for a reply, and events that the
// Wayland library queued. It also flushes the requests that the pass left in the library's
// buffer, without which the server would never answer them. The reading itself is left to the
// next pass's event pump.
#include "platform/window/display_wait.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace pilework {

namespace {

std::atomic<int> wakeUp{-1};  // the process's eventfd, once made; never closed
static_assert(std::atomic<int>::is_always_lock_free);

// Takes the wake-ups counted so far, so that the next wait blocks again.
void drainWakeUp(int fd) {
  std::uint64_t count = 0;
  while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool prepareWakeUp() {
  if (wakeUp.load() >= 0) return true;
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return false;
  int expected = -1;
  if (!wakeUp.compare_exchange_strong(expected, fd)) close(fd);
  return true;
}

void wakeWindowThread() {
  const int fd = wakeUp.load();
  if (fd < 0) return;
  // A signal handler must leave errno as it found it. A full counter (never reached) or an
  // interrupted write loses nothing: the wait wakes for any count above zero.
  const int savedErrno = errno;
  const std::uint64_t one = 1;
  const ssize_t written = write(fd, &one, sizeof one);
  static_cast<void>(written);
  errno = savedErrno;
}

void DisplayWait::watch(SDL_Window* window) {
  forget();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
  if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    kind = Kind::X11;
    display = info.info.x11.display;
    connection = ConnectionNumber(info.info.x11.display);
  } else if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display != nullptr) {
    kind = Kind::Wayland;
    display = info.info.wl.display;
    connection = wl_display_get_fd(info.info.wl.display);
  }
}

void DisplayWait::forget() {
  kind = Kind::Unwatched;
  display = nullptr;
  connection = -1;
}

bool DisplayWait::wait(int limitMilliseconds) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return true;
  auto* const x11 = kind == Kind::X11 ? static_cast<Display*>(display) : nullptr;
  auto* const wayland = kind == Kind::Wayland ? static_cast<wl_display*>(display) : nullptr;
  if (x11 != nullptr) {
    XFlush(x11);
    if (XEventsQueued(x11, QueuedAlready) > 0) return true;
  }
  // Wayland's library refuses to prepare a read while events wait in its queue; a prepared read
  // is given up again after the poll, and the pump reads the connection itself.
  if (wayland != nullptr) {
    if (wl_display_prepare_read(wayland) != 0) return true;
    wl_display_flush(wayland);
  }
  const int wakeFd = wakeUp.load();
  pollfd watched[2] = {{wakeFd, POLLIN, 0}, {connection, POLLIN, 0}};
  const nfds_t count = connection >= 0 ? 2 : 1;
  const int ready = poll(watched, count, limitMilliseconds);
  if (wayland != nullptr) wl_display_cancel_read(wayland);
  if (ready <= 0) return false;
  if ((watched[0].revents & POLLIN) != 0) drainWakeUp(wakeFd);
  // A connection that broke reads as ready too: the pump then finds the loss.
  return count == 2 && watched[1].revents != 0;
}

}  // namespace pilework
