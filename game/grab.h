// Picking a piece up with the mouse, carrying it and letting it go.
#pragma once

namespace pilework {

// A fresh press over a piece makes the lowest-numbered piece under the pointer the held piece;
// a fresh release lets it go.
void updateGrab();

// Moves the held piece by the pointer's movement since the previous frame.
void dragHeldPiece();

}  // namespace pilework
