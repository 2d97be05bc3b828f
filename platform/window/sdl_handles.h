// Owning handles for the SDL objects that the window thread makes.
#pragma once

#include <SDL.h>

#include <memory>

namespace pilework {

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct CursorDeleter {
  void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;
using CursorHandle = std::unique_ptr<SDL_Cursor, CursorDeleter>;

}  // namespace pilework
