// Owning handles for the SDL objects that the window thread makes.
#pragma once

#include <SDL.h>

#include <memory>

namespace pilework {

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct CursorDeleter {
  void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using CursorHandle = std::unique_ptr<SDL_Cursor, CursorDeleter>;

}  // namespace pilework
