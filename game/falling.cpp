// The falling and stacking rules.
//
// A piece gains speed under constant gravity every frame and never loses it: the floor and the
// piece below only put it back on top, so a piece at rest is carried down by its speed and lifted
// again each frame until its speed reaches its own height and it falls through. Pieces are moved
// one at a time in slot order, each against the others as they stand at that moment.
#include "game/falling.h"

#include <cstdint>

#include "game/state.h"

namespace pilework {

namespace {

constexpr std::int32_t MovedSlotSite = 59;
constexpr std::int32_t FloorSite = 63;
constexpr std::int32_t LeftOfSite = 67;
constexpr std::int32_t RightOfSite = 68;
constexpr std::int32_t AboveSite = 70;
constexpr std::int32_t SetOnTopSite = 71;

// Puts `moving` on top of piece j when it has moved into j from above: its top edge strictly
// above j's and its bottom edge strictly below it. Both horizontal spans are closed, so edges
// that just touch count as overlapping. Only the y of `moving` changes; j's height plays no part.
void restOn(Piece& moving, std::int32_t j) {
  if (moving.x + pieceWidth(moving, LeftOfSite) < pieceAt(j, LeftOfSite).x) return;
  const Piece& right = pieceAt(j, RightOfSite);
  if (moving.x > right.x + pieceWidth(right, RightOfSite)) return;
  const double topOfJ = pieceAt(j, AboveSite).y;
  if (moving.y < topOfJ && moving.y + pieceHeight(moving, AboveSite) > topOfJ) {
    moving.y = pieceAt(j, SetOnTopSite).y - pieceHeight(moving, SetOnTopSite);
  }
}

}  // namespace

void stepPieces() {
  for (std::int32_t i = 1; i <= pieceCount; ++i) {
    Piece& moving = pieceAt(i, MovedSlotSite);
    if (i == heldPiece) continue;
    moving.speedY += Gravity;
    moving.y += moving.speedY;
    // A bottom edge exactly on the floor is left alone.
    if (moving.y + pieceHeight(moving, FloorSite) > FloorY) {
      moving.y = FloorY - pieceHeight(moving, FloorSite);
    }
    for (std::int32_t j = 1; j <= pieceCount; ++j) {
      if (j != i && j != heldPiece) restOn(moving, j);
    }
  }
}

}  // namespace pilework
