// The choice of SDL's video driver.
//
// The user's SDL_VIDEODRIVER is taken as it is. Otherwise only the drivers that put a window on a
// desktop or a console are tried: Debian's SDL also has drivers that show nothing (offscreen,
// dummy, evdev) and falls back to them when no display can be reached, and the game would then run
// unseen forever. Wayland is tried only where a compositor is announced, since its client library
// writes to standard error when it finds none, and the failure report must be the only thing the
// game writes there.
#include "platform/window/video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

namespace pilework {

bool startVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return SDL_Init(SDL_INIT_VIDEO) == 0;
  const bool waylandAnnounced = std::getenv("WAYLAND_DISPLAY") != nullptr;
  for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
    if (std::string_view(driver) == "wayland" && !waylandAnnounced) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

}  // namespace pilework
