// The frame loop: one frame after another until Esc, spawning a piece every 200 frames.
#pragma once

namespace pilework {

// Runs frames until the key read at the end of a frame is Esc, then returns.
void runFrames();

// Fills the next slot of the piece table with a piece of a random kind at a random x, just above
// the top edge.
void spawnPiece();

// Draws every piece, lowest slot first, under the screen lock.
void drawFrame();

}  // namespace pilework
