// The frame loop: one frame after another until Esc, spawning a piece every 200 frames, and the
// drawing of each frame.
#pragma once

namespace pilework {

// Runs frames until the key read at the end of a frame is Esc, then returns. Start-up calls it
// once, after the piece images are loaded. It does not return on victory: the frame that finds
// the assembled picture ends the program.
void runFrames();

// One whole frame: advanceFrame, then the victory or the drawing, the pause of 10 ms and the key
// read. False when the key read was Esc.
bool runFrame();

// The rules of one frame up to the drawing: count the frame, poll the mouse, spawn, fall, grab
// and drag. True when no piece is held and the assembled picture stands, so that the frame ends
// with the victory instead of being drawn.
bool advanceFrame();

// Fills the next slot of the piece table with a piece of a random kind at a random x, just above
// the top edge. Called by advanceFrame in every 200th frame while fewer than 50 pieces exist.
void spawnPiece();

// Draws every piece, lowest slot first so that higher slots cover lower ones, as one frame under
// the screen lock: a clear and a keyed copy per piece. The unlock draws only where the frame
// differs from the one before and marks only the rows it changed.
void drawFrame();

}  // namespace pilework
