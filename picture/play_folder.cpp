// The play folder on POSIX: the pilework command chose it and started the game in it.
#include "picture/play_folder.h"

namespace pilework {

int enterPlayFolder() { return 0; }

}  // namespace pilework
