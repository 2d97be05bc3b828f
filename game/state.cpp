// The game's module-level state.
#include "game/state.h"

namespace pilework {

// Holds the state that the falling, grabbing, spawning and victory rules share between frames.
std::array<Piece, MaxPieces + 1> pieces{};
std::int32_t pieceCount = 0;
std::int32_t frameCount = 0;
std::int32_t heldPiece = 0;
MouseSample currentMouse{};
MouseSample previousMouse{};
std::array<Image*, KindCount> kindImage{};

void resetGame() {
  // Zeroing the count alone would not do: spawnPiece never sets speedY, so a reused slot would
  // keep its old speed.
  pieces.fill(Piece{});
  pieceCount = 0;
  frameCount = 0;
  heldPiece = 0;
  currentMouse = MouseSample{};
  previousMouse = MouseSample{};
}

}  // namespace pilework
