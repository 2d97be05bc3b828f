// Picking a piece up with the mouse, carrying it and letting it go.
#pragma once

namespace pilework {

// A fresh press (buttons above 0 after 0) makes the lowest-numbered piece under the pointer the
// held piece, or keeps heldPiece when none is under it; a fresh release (0 after above 0) sets
// heldPiece to 0. The no-position value -1 is neither. Called once per frame after stepPieces;
// changes heldPiece only.
void updateGrab();

// Moves the held piece, if any, by the pointer's movement since the previous frame. Called once
// per frame right after updateGrab; changes x and y of the held piece only.
void dragHeldPiece();

}  // namespace pilework
