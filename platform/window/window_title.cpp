// The title of the game window.
#include "platform/window/window_title.h"

namespace pilework {

std::string windowTitle(std::string_view executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
  // Searched in the bare name, after the directory is gone, so a dot in a directory does not
  // count: "/opt/v1.2/game" gives "game".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace pilework
