// The game's two start-up routines: the window and the four piece images.
#pragma once

namespace pilework {

// Opens the 800 x 600, 32-bit window; a failure ends the program at check site 22. Start-up calls
// it once, before loadPieceImages.
void openGameScreen();

// Creates the four piece images (filled with the key colour), stores them in kindImage for the
// rest of the run and loads bl.bmp, br.bmp, tl.bmp and tr.bmp into them, in that order. The first
// load that fails ends the program at its site (25, 27, 30, 32); later files are not attempted.
void loadPieceImages();

}  // namespace pilework
