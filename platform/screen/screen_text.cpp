// Text on the screen: printLine writes characters in the built-in 8 x 8 font at a text cursor
// that moves over 100 columns and 75 rows, white on black, with no scrolling.
#include "platform/screen/screen_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/screen/damage.h"
#include "platform/screen/font.h"
#include "platform/screen/frame_memory.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"

namespace pilework {

namespace {

constexpr std::int32_t CellSize = 8;  // pixels per side of a text cell

// Touched only by the holder of the screen lock.
std::int32_t cursorColumn = 0;  // text column of the next character, 0 to 100
std::int32_t cursorRow = 0;     // text row of the next character, 0 to 74

// Fills the text cell under the cursor with the glyph of `code`.
void drawCell(std::uint8_t code) {
  const std::array<std::uint8_t, 8>& glyph = glyphFor(code);
  const std::size_t left = static_cast<std::size_t>(cursorColumn) * CellSize;
  const std::size_t top = static_cast<std::size_t>(cursorRow) * CellSize;
  for (std::size_t y = 0; y < CellSize; ++y) {
    std::uint32_t* pixel = framePixels() + (top + y) * ScreenWidth + left;
    for (std::size_t x = 0; x < CellSize; ++x) {
      const bool set = (glyph[y] & (0x80u >> x)) != 0;
      pixel[x] = set ? ForegroundColour : BackgroundColour;
    }
  }
  markRows(cursorRow * CellSize, cursorRow * CellSize + CellSize - 1);
}

// Moves the cursor down one text row. There is no scrolling: the last row stays the last.
void nextTextRow() {
  cursorColumn = 0;
  if (cursorRow < TextRows - 1) ++cursorRow;
}

}  // namespace

void homeTextCursor() {
  cursorColumn = 0;
  cursorRow = 0;
}

void printLine(std::string_view text) {
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  // The text goes over the real pixels of the frame.
  forgetShownFrame();
  for (const char ch : text) {
    // A character past the last column goes to the start of the next row.
    if (cursorColumn >= TextColumns) nextTextRow();
    drawCell(static_cast<std::uint8_t>(ch));
    ++cursorColumn;
  }
  nextTextRow();
}

}  // namespace pilework
