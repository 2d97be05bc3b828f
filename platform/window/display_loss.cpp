// Watching the connection to the display.
//
// X11: the X library calls an I/O error handler when the connection breaks, on the thread whose
// call found it broken (always the window thread: it makes every SDL call); the handler must not
// return, or the library calls exit(). Ours raises the failure instead, which never returns. A
// request that the server refuses reaches the error handler: above all the requests about the
// game's window once another client has destroyed it. The handler that SDL leaves in place for
// those ends the process through the library's own one, which writes its text and calls exit(),
// so ours raises the failure for every error that reaches it. SDL loads the X library at run
// time, and since the game links the same library, the handlers set here are the ones SDL's
// connection uses. SDL sets error handlers of its own only around the few calls whose errors it
// expects, and puts back the one it found, so ours, set once the window is shown, stays.
//
// Wayland: the client library keeps the connection's fatal error, which SDL's event pump runs
// into when the compositor has gone; each pass looks at it after the pump. Until the first pass,
// the compositor's end shows on the connection that the driver's test kept (compositorLeft), and
// a fault of the window thread meanwhile is that loss when it shows there: SDL's start-up faults
// on some moments of a compositor's end.
#include "platform/window/display_loss.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cstdint>

#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/sleep.h"
#include "platform/window/video_driver.h"

namespace pilework {

namespace {

std::atomic<bool> connectionLost{false};  // the display connection broke, or our window went
std::atomic<bool> windowShown{false};     // watchDisplay has run: losses raise the failure
static_assert(std::atomic<bool>::is_always_lock_free);

// SDL's Wayland connection, on that driver. The window thread's alone.
wl_display* waylandDisplay = nullptr;

// How long a fault of the window thread during the start-up waits for the compositor's hang-up
// before it is taken for a fault of its own: one that the compositor's end did not cause is
// reported this much later.
constexpr std::int32_t HangUpWaitMilliseconds = 250;

[[noreturn]] void loseDisplay() {
  connectionLost.store(true);
  if (windowShown.load()) {
    // On the window thread, which has no report context: the report names only the code.
    raiseFailure(IllegalFunctionCall, NoSite, nullptr);
  }
  // Still starting: openScreen sees the loss and fails; this thread stays here, inside the
  // library that found the loss, until the process ends.
  for (;;) sleepMilliseconds(1000);
}

int onConnectionBroken(Display* /*display*/) { loseDisplay(); }

// A processor fault of the window thread, from inside the signal handler: once the compositor has
// gone, it is the loss of the display; otherwise it is reported as the fault it is. An ending
// compositor's connections do not all hang up at the same instant (its process closes them one
// after another), and SDL's can fault on its own before the test's has gone too, so the hang-up
// is given a while to come.
void onWindowThreadFault() {
  if (compositorLeft(HangUpWaitMilliseconds)) loseDisplay();
}

int onRefusedRequest(Display* /*display*/, XErrorEvent* /*error*/) { loseDisplay(); }

}  // namespace

void prepareDisplayWatch() {
  // A window opened before in this process (tests open several) is watched no more.
  windowShown.store(false);
  waylandDisplay = nullptr;
  XSetIOErrorHandler(onConnectionBroken);
  setThreadFaultHandler(onWindowThreadFault);
}

void watchDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE) {
    if (info.subsystem == SDL_SYSWM_X11) {
      XSetErrorHandler(onRefusedRequest);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
      waylandDisplay = info.info.wl.display;
    }
  }
  windowShown.store(true);
}

void checkDisplay() {
  // The passes have begun: openScreen has had its answer, and SDL's connection is watched now.
  endCompositorWatch();
  if (waylandDisplay != nullptr && wl_display_get_error(waylandDisplay) != 0) loseDisplay();
}

bool displayLost() { return connectionLost.load() || compositorLeft(0); }

}  // namespace pilework
