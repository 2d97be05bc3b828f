// The grab and drag rules.
//
// Presses and releases are found by comparing this frame's buttons with the previous frame's.
// The held piece follows the pointer's movement, not its position, so it keeps the offset at
// which it was picked up; while the poll has no position the coordinates -1, -1 are used like any
// others, which nets out once the pointer is back.
#include "game/grab.h"

#include <cstdint>

#include "game/check_sites.h"
#include "game/state.h"

namespace pilework {

namespace {

// The pointer at (mx, my) lies on piece i's rectangle, all four edges included; so the hit area
// is one pixel wider and higher than the image, key-coloured pixels and all.
bool underPointer(std::int32_t i, double mx, double my) {
  const Piece& across = pieceAt(i, HitAcrossSite);
  if (mx < across.x || mx > across.x + pieceWidth(across, HitAcrossSite)) return false;
  const Piece& down = pieceAt(i, HitDownSite);
  return down.y <= my && my <= down.y + pieceHeight(down, HitDownSite);
}

}  // namespace

void updateGrab() {
  if (currentMouse.buttons > 0 && previousMouse.buttons == 0) {
    const double mx = currentMouse.x;
    const double my = currentMouse.y;
    // The lowest slot wins, though the highest is drawn on top.
    for (std::int32_t i = 1; i <= pieceCount; ++i) {
      if (underPointer(i, mx, my)) {
        heldPiece = i;
        return;
      }
    }
  } else if (currentMouse.buttons == 0 && previousMouse.buttons > 0) {
    heldPiece = 0;
  }
}

void dragHeldPiece() {
  if (heldPiece <= 0) return;
  // In 64 bits: the difference of two 32-bit coordinates need not fit in 32.
  const std::int64_t dx = std::int64_t{currentMouse.x} - previousMouse.x;
  const std::int64_t dy = std::int64_t{currentMouse.y} - previousMouse.y;
  pieceAt(heldPiece, DragAcrossSite).x += static_cast<double>(dx);
  pieceAt(heldPiece, DragDownSite).y += static_cast<double>(dy);
}

}  // namespace pilework
