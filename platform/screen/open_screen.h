// Opening the game window, as the rules call it. The window thread that the window then runs on,
// and the exit step that closes it, are the window layer's (platform/window/window_thread.h).
#pragma once

#include <cstdint>

namespace pilework {

// Opens the game window with its frame buffer and window thread. Returns 0 when the window is
// open, 1 when it cannot be opened; records it as currentErrorCode.
std::int32_t openScreen(std::int32_t width, std::int32_t height, std::int32_t depth,
                        std::int32_t pages, std::int32_t flags, std::int32_t refreshRate);

}  // namespace pilework
