// The choice of SDL's video driver on Windows: the system's own, unless the user named one.
//
// The window surface is plain memory that SDL copies to the window (its framebuffer of the
// windows driver), not a texture of a renderer of its own, which costs many times the processor
// time to push a frame.
#include <SDL.h>

#include <cstdlib>

#include "platform/window/video_driver.h"

namespace pilework {

bool startVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || *chosen == '\0') {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "windows", SDL_HINT_OVERRIDE);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return true;
}

}  // namespace pilework
