// The assembled picture and the end of a won game.
#pragma once

namespace pilework {

// True when one piece of each kind stands in the assembled arrangement, within MatchTolerance.
bool findAssembledSet();

// Writes the victory line with the frame number, waits for a key and ends the program.
[[noreturn]] void announceVictory();

}  // namespace pilework
