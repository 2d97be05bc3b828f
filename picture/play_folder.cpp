// The play folder on POSIX and in the browser: the pilework command, or the page, chose the
// pictures and started the game where they are.
#include "picture/play_folder.h"

namespace pilework {

int enterPlayFolder(void (* /*cutStarting*/)(), void (* /*refused*/)()) { return 0; }

}  // namespace pilework
