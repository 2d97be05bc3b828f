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
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/window/seat_stand_in.h"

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

// SDL asks the X server for raw pointer movements on the root window, for its relative mouse mode,
// which the game never turns on: SDL reads and drops them. The server writes each one to the
// connection a moment before the pointer's own movement event, so every movement woke the
// window thread twice, for two passes, and made the server deliver one event more. Taking raw
// movements out of the selection leaves the pointer's own events (and raw button events, which
// SDL notes for its global mouse state) as they are.
void dropRawMotion(Display* x11) {
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (XQueryExtension(x11, "XInputExtension", &opcode, &firstEvent, &firstError) != True) return;
  const Window root = DefaultRootWindow(x11);
  int count = 0;
  XIEventMask* const masks = XIGetSelectedEvents(x11, root, &count);
  if (masks == nullptr) return;
  constexpr int byte = XI_RawMotion / 8;
  constexpr auto bit = static_cast<unsigned char>(1u << (XI_RawMotion % 8));
  for (int i = 0; i < count; ++i) {
    if (masks[i].mask_len > byte && (masks[i].mask[byte] & bit) != 0) {
      masks[i].mask[byte] = static_cast<unsigned char>(masks[i].mask[byte] & ~bit);
      XISelectEvents(x11, root, &masks[i], 1);
    }
  }
  XFree(masks);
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
    dropRawMotion(info.info.x11.display);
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
  flushedUpTo = 0;
}

DisplayWait::End DisplayWait::wait(int limitMilliseconds) {
  auto* const x11 = kind == Kind::X11 ? static_cast<Display*>(display) : nullptr;
  auto* const wayland = kind == Kind::Wayland ? static_cast<wl_display*>(display) : nullptr;
  // The flush comes first: a push leaves its requests in the library's buffer for it. The X
  // library's flush also reads the connection, which is needless when no request was made since
  // the last one: what SDL's pump found it has read already, and only a request (one with a
  // reply, or a write) reads more behind the queue's back.
  if (x11 != nullptr && NextRequest(x11) != flushedUpTo) {
    XFlush(x11);
    flushedUpTo = NextRequest(x11);
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return End::Display;
  if (x11 != nullptr && XEventsQueued(x11, QueuedAlready) > 0) return End::Display;
  // Wayland's library refuses to prepare a read while events wait in its queue; a prepared read
  // is given up again after the poll, and the pump reads the connection itself.
  if (wayland != nullptr) {
    // A relay in front of a compositor that turned out to have a seat steps aside here, where
    // SDL is not reading; what was read meanwhile is the next pass's.
    if (stepAsideForSeat(wayland)) return End::Display;
    if (wl_display_prepare_read(wayland) != 0) return End::Display;
    wl_display_flush(wayland);
  }
  const int wakeFd = wakeUp.load();
  pollfd watched[2] = {{wakeFd, POLLIN, 0}, {connection, POLLIN, 0}};
  const nfds_t count = connection >= 0 ? 2 : 1;
  const int ready = poll(watched, count, limitMilliseconds);
  if (wayland != nullptr) wl_display_cancel_read(wayland);
  // An interrupted poll ends as the limit does: the next pass looks at everything.
  if (ready <= 0) return End::Limit;
  if ((watched[0].revents & POLLIN) != 0) drainWakeUp(wakeFd);
  // A connection that broke reads as ready too: the pump then finds the loss.
  return count == 2 && watched[1].revents != 0 ? End::Display : End::WakeUp;
}

}  // namespace pilework
