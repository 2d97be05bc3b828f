// Falling and stacking.
#pragma once

namespace pilework {

// Moves every piece the player does not hold by one frame, in slot order: gravity, the floor,
// and coming to rest on top of any other piece it has moved into from above. The held piece is
// neither moved nor a support. Called once per frame, after the spawn and before the grab.
void stepPieces();

}  // namespace pilework
