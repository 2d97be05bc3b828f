// Where the game plays: the folder whose four BMPs it reads, chosen before the game starts. On
// POSIX the pilework command has chosen it already and started the game there
// (play_folder.cpp). On Windows the game's own program chooses it from the wide command
// line (play_folder_windows.cpp): with a picture, the picture's set in the cache, cut first when
// the cache does not hold it; without one, the folder it was started in when that holds any of
// the four pictures, as a folder of one's own pictures does, and otherwise the program's own
// folder, which holds the shipped ones.
#pragma once

namespace pilework {

// Moves the process into the folder the game plays in. 0, or, for a picture that cannot be used,
// the exit code after its reason ("pilework: PICTURE: reason") is shown to the player and
// written to the standard error stream; the game does not start then. On Windows, --help and
// --version are answered here, on the standard output or in a message box, and the program ends
// with 0. Called first in main.
// When a picture that the cache does not hold passes its header's checks, `cutStarting` is
// called before it is decoded and cut, so that the caller's own start-up may run beside the cut;
// `refused`, whenever the picture is refused, before the player is told.
int enterPlayFolder(void (*cutStarting)(), void (*refused)());

}  // namespace pilework
