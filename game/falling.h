// Falling and stacking.
#pragma once

namespace pilework {

// Moves every piece the player does not hold by one frame: gravity, the floor, and coming to
// rest on top of another piece. Called once per frame.
void stepPieces();

}  // namespace pilework
