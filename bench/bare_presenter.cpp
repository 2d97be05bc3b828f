// The yardstick for the game's processor time: a bare SDL window that shows a new 800 x 600
// frame through its window surface 100 times a second, and does nothing else. Like the game, it
// takes the window surface as plain memory where the driver has a framebuffer of its own, and
// SDL's texture-backed surface on wayland and KMSDRM.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  const Uint32 seconds = argc > 1 ? static_cast<Uint32>(std::atoi(argv[1])) : 20;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver != "wayland" && driver != "KMSDRM") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Window* window = SDL_CreateWindow("bare presenter", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 800, 600, 0);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) return 1;
  const Uint32 end = SDL_GetTicks() + seconds * 1000;
  for (std::uint32_t frame = 0; SDL_GetTicks() < end; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = 0; y < 600; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(surface->pixels) +
                                                   y * surface->pitch);
      for (int x = 0; x < 800; ++x) {
        row[x] = (static_cast<std::uint32_t>(x + y) + frame) * 2654435761u;
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    SDL_Delay(10);
  }
  SDL_Quit();
  return 0;
}
