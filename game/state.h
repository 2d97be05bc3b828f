// The game's state: the piece table, the counters and the mouse samples of the frame loop.
//
// All of it belongs to the frame loop for the whole run and is touched by the game thread only.
// It is zero, null or empty before the first frame; resetGame puts it back there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/piece_kinds.h"
#include "platform/input/mouse.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/image.h"

namespace pilework {

// One piece on the playfield. Its kind is the kind whose image it shares.
struct Piece {
  const Image* image = nullptr;  // one of kindImage; null in a slot never used
  double x = 0.0;                // left edge, pixels
  double y = 0.0;                // top edge, pixels, y downward
  double speedY = 0.0;           // pixels per frame, positive downward
};

inline constexpr std::int32_t MaxPieces = 50;       // slots of the piece table
inline constexpr std::int32_t SpawnInterval = 200;  // frames between two spawns
inline constexpr double SpawnWidth = 800.0;         // a new piece's x is a draw times this
inline constexpr double Gravity = 0.2;              // speed gained per frame, pixels per frame
inline constexpr double FloorY = 600.0;             // y of the floor
inline constexpr double MatchTolerance = 20.0;      // largest deviation of an assembled piece

// Slots are numbered 1 to MaxPieces; slot 0 stands for no piece and is never used.
extern std::array<Piece, MaxPieces + 1> pieces;
extern std::int32_t pieceCount;    // pieces spawned so far, 0 to 50; slots 1..pieceCount in use
extern std::int32_t frameCount;    // number of the current frame, the first is 1
extern std::int32_t heldPiece;     // slot of the piece the player carries, 0 when none
extern MouseSample currentMouse;   // the mouse as polled in this frame
extern MouseSample previousMouse;  // the mouse as polled in the previous frame
extern std::array<Image*, KindCount> kindImage;  // the piece images, loaded at start-up

// The checked ways into the table: every slot number passes checkIndex against 1 and MaxPieces,
// and every image checkPresent, at `site` before it is used.

// Slot `slot` of the table.
inline Piece& pieceAt(std::int32_t slot, std::int32_t site) {
  checkIndex(slot, 1, MaxPieces, site);
  return pieces[static_cast<std::size_t>(slot)];
}

// The width and height of a piece's image, as doubles.
inline double pieceWidth(const Piece& piece, std::int32_t site) {
  checkPresent(piece.image, site);
  return static_cast<double>(piece.image->width);
}

inline double pieceHeight(const Piece& piece, std::int32_t site) {
  checkPresent(piece.image, site);
  return static_cast<double>(piece.image->height);
}

// Everything back to the state before the first frame; the images stay as they are.
void resetGame();

}  // namespace pilework
