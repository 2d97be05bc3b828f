// The frame loop, the spawning of new pieces and the drawing of a frame.
//
// Everything is counted in frames: a frame lasts as long as its work plus a pause of 10 ms.
#include "game/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "game/check_sites.h"
#include "game/falling.h"
#include "game/grab.h"
#include "game/state.h"
#include "game/victory.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/pacing.h"
#include "platform/runtime/random.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

constexpr std::int32_t FramePause = 10;  // milliseconds at the end of every frame

// The poll's wheel count and confinement flag; the rules use neither.
std::int32_t scratchWheel = 0;
std::int32_t scratchConfined = 0;

// The single-precision coordinate a position is drawn at. A position beyond the float range is
// far off the screen; it is held at the range's edge, which is off the screen too.
float drawingCoordinate(double position) {
  constexpr double Largest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(position, -Largest, Largest));
}

}  // namespace

void spawnPiece() {
  ++pieceCount;
  Piece& piece = pieceAt(pieceCount, NewSlotSite);
  // Kind first, then x: r is below 1, so the kind is 0 to 3 and x below 800.
  const auto kind = static_cast<std::size_t>(std::floor(drawRandom(1.0f) * 4.0));
  piece.image = kindImage[kind];
  piece.x = drawRandom(1.0f) * SpawnWidth;
  // Wholly above the playfield, its bottom edge on the top edge. speedY keeps the fresh slot's 0.
  piece.y = -pieceHeight(piece, NewImageSite);
}

void drawFrame() {
  lockScreen();
  clearScreen(OmittedArgument);
  const std::int32_t count = pieceCount;
  for (std::int32_t i = 1; i <= count; ++i) {
    const Piece& piece = pieceAt(i, DrawSlotSite);
    if (drawImageKeyed(drawingCoordinate(piece.x), drawingCoordinate(piece.y), piece.image) != 0) {
      raiseAtSite(DrawStatusSite);
    }
  }
  // All 600 rows, so that the window shows the new frame whole; the screen marks only the rows
  // whose pixels the frame changed, since the others show what they showed.
  unlockScreen(-1, -1);
}

bool advanceFrame() {
  // The count wraps like a two's-complement counter instead of overflowing.
  frameCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(frameCount) + 1u);
  previousMouse = currentMouse;
  // Without a pointer position the poll stores -1 in all three, which the rules take as they are.
  pollMouse(currentMouse.x, currentMouse.y, &scratchWheel, &currentMouse.buttons, &scratchConfined);
  if (frameCount % SpawnInterval == 0 && pieceCount < MaxPieces) spawnPiece();
  stepPieces();
  updateGrab();
  dragHeldPiece();
  return heldPiece == 0 && findAssembledSet();
}

bool runFrame() {
  if (advanceFrame()) announceVictory();
  drawFrame();
  if (pause(FramePause, PlainSleepMode) != 0) raiseAtSite(PauseSite);
  return readKey() != std::string(1, static_cast<char>(EscapeKey));
}

void runFrames() {
  while (runFrame()) {
  }
}

}  // namespace pilework
