// The choice of SDL's video driver, and of how the window surface is backed on it.
//
// A non-empty SDL_VIDEODRIVER of the user's is taken as it is. Otherwise only the drivers that put
// a window on a desktop or a console are tried, each set with override priority so that an empty
// SDL_VIDEODRIVER cannot hand the choice back to SDL: Debian's SDL also has drivers that show
// nothing (offscreen, dummy, evdev) and falls back to them when no display can be reached, and the
// game would then run unseen forever.
//
// Wayland is tried only where a compositor's socket can be reached, since its client library
// writes to standard error when it finds none, and the failure report must be the only thing the
// game writes there.
#include "platform/window/video_driver.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace pilework {

namespace {

// Whether a Wayland connection can be tried without the client library complaining: a socket
// handed over by the parent, an absolute socket path, or a socket of that name in the user's
// runtime folder.
bool waylandReachable() {
  if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  if (*name == '/') return true;
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeFolder == nullptr || *runtimeFolder != '/') return false;
  const std::string socketPath = std::string(runtimeFolder) + "/" + name;
  struct stat status = {};
  return stat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool isWayland(std::string_view driver) { return driver == "wayland"; }

// Where SDL has a window framebuffer of its own (x11 among them) the window surface is plain
// memory that SDL pushes to the display; otherwise SDL backs it with a texture of a renderer of
// its own. The texture costs many times the processor time and memory to push a frame, so it is
// left only to the drivers that have no framebuffer of their own.
void choosePresentingPath() {
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (isWayland(driver) || driver == "KMSDRM") return;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

bool startDriver() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    return (!isWayland(chosen) || waylandReachable()) && SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
    if (isWayland(driver) && !waylandReachable()) continue;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

}  // namespace

bool startVideo() {
  if (!startDriver()) return false;
  choosePresentingPath();
  return true;
}

}  // namespace pilework
