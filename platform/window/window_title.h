// The title of the game window, which names it after the running executable.
#pragma once

#include <string>
#include <string_view>

namespace pilework {

// The executable's file name without its directory and without the last "." and what follows
// ("/usr/games/Pilework.exe" gives "Pilework").
std::string windowTitle(std::string_view executablePath);

}  // namespace pilework
