// The game's module-level state and the checked ways into the piece table.
#include "game/state.h"

#include "platform/runtime.h"

namespace pilework {

std::array<Piece, MaxPieces + 1> pieces{};
std::int32_t pieceCount = 0;
std::int32_t frameCount = 0;
std::int32_t heldPiece = 0;
MouseSample currentMouse{};
MouseSample previousMouse{};
std::array<Image*, KindCount> kindImage{};

Piece& pieceAt(std::int32_t slot, std::int32_t site) {
  checkIndex(slot, 1, MaxPieces, site);
  return pieces[static_cast<std::size_t>(slot)];
}

double pieceWidth(const Piece& piece, std::int32_t site) {
  checkPresent(piece.image, site);
  return static_cast<double>(piece.image->width);
}

double pieceHeight(const Piece& piece, std::int32_t site) {
  checkPresent(piece.image, site);
  return static_cast<double>(piece.image->height);
}

void resetGame() {
  pieces.fill(Piece{});
  pieceCount = 0;
  frameCount = 0;
  heldPiece = 0;
  currentMouse = MouseSample{};
  previousMouse = MouseSample{};
}

}  // namespace pilework
