// Drawing only what changed: a frame that the game draws under its lock, starting with a clear,
// is recorded rather than drawn, and settled against the frame that the buffer holds. Used by the
// drawing operations (screen.cpp), the text (screen_text.cpp) and the window's face of the frame
// buffer (frame_buffer.cpp). Every call is made under the screen lock.
#pragma once

#include "platform/screen/image.h"

namespace pilework {

// Begins recording a frame: a clear, then the keyed copies that come. A frame recorded before
// and not settled yet is wiped unseen.
void beginRecordedFrame();

// True between beginRecordedFrame and the settling of that frame.
bool recordingFrame();

// The keyed copy of `image` at (x, y): noted in the frame being recorded, or drawn and marked at
// once outside one (or when the frame holds as many copies as it can remember).
void drawOrRecordCopy(float x, float y, const Image& image);

// Draws the frame being recorded, if there is one, where it differs from the frame before, and
// marks the rows it changed. Anything that reads pixels or marks settles first.
void settleFrame();

// Settles, then forgets what the buffer holds, so the next recorded frame is drawn whole: after
// text, or a copy that failed.
void forgetShownFrame();

// The buffer has just been cleared whole outside a recorded frame: it holds an empty frame.
void noteClearedFrame();

}  // namespace pilework
