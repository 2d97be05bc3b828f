// The assembled picture and the end of a won game.
#pragma once

namespace pilework {

// True when one piece of each kind stands in the assembled arrangement, each of the four offsets
// within MatchTolerance, exactly 20 included. Called once per frame while no piece is held.
bool findAssembledSet();

// Writes the victory line with the frame number at the top-left corner, waits for a key and ends
// the program with exit code 0. Called with the screen unlocked.
[[noreturn]] void announceVictory();

}  // namespace pilework
