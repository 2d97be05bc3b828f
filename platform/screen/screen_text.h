// The text cursor of printLine, for the operations that put it home: clearing the screen and
// opening the frame buffer. Called under the screen lock.
#pragma once

namespace pilework {

// Puts the text cursor at column 0, row 0.
void homeTextCursor();

}  // namespace pilework
