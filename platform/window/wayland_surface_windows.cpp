// Our own Wayland buffers exist only where Wayland does: on Windows the presenter keeps SDL's own
// window surface.
#include "platform/window/wayland_surface.h"

namespace pilework {

struct WaylandSurface::Buffer {};

WaylandSurface::WaylandSurface() = default;

WaylandSurface::~WaylandSurface() = default;

bool WaylandSurface::open(SDL_Window* /*window*/) { return false; }

void WaylandSurface::close() {}

bool WaylandSurface::fits(SDL_Window* /*window*/) const { return false; }

bool WaylandSurface::resize(SDL_Window* /*window*/) { return false; }

bool WaylandSurface::dispatch() { return true; }

bool WaylandSurface::eventsWaiting() const { return false; }

SDL_Surface* WaylandSurface::takeBuffer() { return nullptr; }

bool WaylandSurface::push(const std::vector<SDL_Rect>& /*areas*/) { return false; }

}  // namespace pilework
