// The test for the assembled picture and the victory.
//
// The picture stands when the bottom-right piece is beside the bottom-left one, the top-right
// beside the top-left, and each top piece above its bottom piece. Nothing else is compared: the
// two stacks may stand at any heights and at any horizontal offset from each other.
#include "game/victory.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "game/state.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace pilework {

namespace {

// Where each quarter stands from its neighbour in the whole picture: the width of the BottomLeft
// and TopLeft images, the height of the TopLeft and TopRight images. Fixed numbers of the game,
// not read from the images.
constexpr double BottomRightFromBottomLeft = 122.0;
constexpr double TopRightFromTopLeft = 118.0;
constexpr double BottomLeftBelowTopLeft = 129.0;
constexpr double BottomRightBelowTopRight = 155.0;

constexpr std::int32_t BottomLeftSite = 94;
constexpr std::int32_t BottomRightSite = 96;
constexpr std::int32_t TopLeftSite = 98;
constexpr std::int32_t TopRightSite = 100;
constexpr std::int32_t BottomsSite = 102;
constexpr std::int32_t TopsSite = 103;
constexpr std::int32_t LeftsSite = 104;
constexpr std::int32_t RightsSite = 105;

bool within(double deviation) { return std::fabs(deviation) <= MatchTolerance; }

// A piece's kind is the kind whose image it shares.
bool hasImage(std::int32_t slot, const Image* kindsImage, std::int32_t site) {
  return pieceAt(slot, site).image == kindsImage;
}

// Slots a, b, c and d hold BottomLeft, BottomRight, TopLeft and TopRight pieces.
bool assembled(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return within(pieceAt(b, BottomsSite).x - pieceAt(a, BottomsSite).x -
                BottomRightFromBottomLeft) &&
         within(pieceAt(d, TopsSite).x - pieceAt(c, TopsSite).x - TopRightFromTopLeft) &&
         within(pieceAt(a, LeftsSite).y - pieceAt(c, LeftsSite).y - BottomLeftBelowTopLeft) &&
         within(pieceAt(b, RightsSite).y - pieceAt(d, RightsSite).y - BottomRightBelowTopRight);
}

}  // namespace

bool findAssembledSet() {
  const Image* bottomLeft = kindImage[BottomLeft];
  const Image* bottomRight = kindImage[BottomRight];
  const Image* topLeft = kindImage[TopLeft];
  const Image* topRight = kindImage[TopRight];
  // Every combination of one piece of each kind, in slot order, until one passes.
  for (std::int32_t a = 1; a <= pieceCount; ++a) {
    if (!hasImage(a, bottomLeft, BottomLeftSite)) continue;
    for (std::int32_t b = 1; b <= pieceCount; ++b) {
      if (!hasImage(b, bottomRight, BottomRightSite)) continue;
      for (std::int32_t c = 1; c <= pieceCount; ++c) {
        if (!hasImage(c, topLeft, TopLeftSite)) continue;
        for (std::int32_t d = 1; d <= pieceCount; ++d) {
          if (hasImage(d, topRight, TopRightSite) && assembled(a, b, c, d)) return true;
        }
      }
    }
  }
  return false;
}

void announceVictory() {
  // The frame that found the set is not drawn: the line stands over the previous frame.
  printLine("HO SNAP YOU WON IN " + formatInteger(frameCount) + " FRAMES!!!");
  keySleep(-1);
  endProgram(0);
}

}  // namespace pilework
