// The screen as the rules see it: one 800 x 600 page of 0xAARRGGBB pixels, the screen lock, and
// the drawing operations the game calls.
//
// Who holds the screen lock when, and why a frame is shown whole: platform/threads.h.
//
// A frame that begins with clearScreen under the lock is drawn at its unlock, and only where it
// differs from the frame before; its pixels are those of clearing and drawing every copy in
// order, and only the rows whose pixels it changed are marked. The window layer's side of the
// frame buffer is platform/screen/frame_buffer.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/image.h"

namespace pilework {

inline constexpr std::int32_t ScreenWidth = 800;
inline constexpr std::int32_t ScreenHeight = 600;

// The layer's marker for an argument that the caller leaves out.
inline constexpr std::uint32_t OmittedArgument = 0xFFFF0000u;

inline constexpr std::uint32_t ForegroundColour = 0xFFFFFFFFu;
inline constexpr std::uint32_t BackgroundColour = 0xFF000000u;

// Text cells of the built-in font: 100 columns by 75 rows of 8 x 8 pixels.
inline constexpr std::int32_t TextColumns = ScreenWidth / 8;
inline constexpr std::int32_t TextRows = ScreenHeight / 8;

// True from the opening of the screen to the window's exit step. Any thread may ask.
bool screenIsOpen();

// Takes the screen lock, counted and recursive for its holder: the first level waits until no
// other thread (the window thread's pass) holds it, deeper levels only add 1. Every drawing
// operation below takes one level more for itself, so it works inside and outside a lockScreen.
void lockScreen();

// Marks rows firstRow to lastRow changed (a negative first row counts as 0, a negative last row
// as 599, a last row past 599 as 599; a range that is then empty marks nothing) and gives back one
// level of the lock, releasing it at 0. On a thread that holds no level it only marks the rows.
// Ending a frame begun by clearScreen under the lock, it draws that frame and marks instead the
// rows whose pixels the frame changed: the others show what they showed.
void unlockScreen(std::int32_t firstRow, std::int32_t lastRow);

// Clears the whole screen to the background colour, marks every row changed and puts the text
// cursor at column 0, row 0. The game passes OmittedArgument; the screen has one page whose view
// is the whole screen, so every mode does the same. Under a lock the caller holds, it begins a
// frame instead: the clear and the keyed copies after it are drawn at the unlock, or as soon as
// the pixels are read, text is written or a copy fails.
void clearScreen(std::uint32_t mode);

// Copies `image` onto the screen with its top-left pixel at (x, y) rounded to the nearest whole
// pixel, halves away from zero, skipping key-coloured pixels and clearing the alpha byte of the
// rest. 0 also when nothing lies on screen; 1 without a screen, with a null image or another
// depth. Records the result as currentErrorCode. In a frame begun by clearScreen the copy is
// drawn when the frame is, with the image as it is then, so the image must stay unchanged and
// alive until the unlock.
std::int32_t drawImageKeyed(float x, float y, const Image* image);

// Writes `text` at the text cursor in the built-in font, white on black, then a line break.
// A character past column 99 goes to the next row; past the last row, text stays on row 74.
void printLine(std::string_view text);

}  // namespace pilework
