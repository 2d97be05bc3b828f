// The game's two start-up routines: the window and the four piece images.
#pragma once

namespace pilework {

// Opens the 800 x 600, 32-bit window; a failure ends the program at check site 22.
void openGameScreen();

// Creates the four piece images, loads bl.bmp, br.bmp, tl.bmp and tr.bmp into them and fills
// kindImage; the first load that fails ends the program at its site (25, 27, 30, 32).
void loadPieceImages();

}  // namespace pilework
