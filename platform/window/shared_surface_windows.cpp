// The shared image behind the window surface exists only on X11: on Windows the presenter keeps
// SDL's own window surface.
#include "platform/window/shared_surface.h"

namespace pilework {

bool SharedSurface::open(SDL_Window* /*window*/) { return false; }

void SharedSurface::close() {}

bool SharedSurface::fits(SDL_Window* /*window*/) const { return false; }

void SharedSurface::awaitServer() {}

bool SharedSurface::push(const std::vector<SDL_Rect>& /*areas*/) { return false; }

}  // namespace pilework
