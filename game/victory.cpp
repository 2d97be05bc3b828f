// The test for the assembled picture and the victory.
//
// The picture stands when the bottom-right piece is beside the bottom-left one, the top-right
// beside the top-left, and each top piece above its bottom piece. Nothing else is compared: the
// two stacks may stand at any heights and at any horizontal offset from each other.
#include "game/victory.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/check_sites.h"
#include "game/state.h"
#include "platform/input/keyboard.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/text.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

// Where each quarter stands from its neighbour in the whole picture: the width of the BottomLeft
// and TopLeft images, the height of the TopLeft and TopRight images. Fixed numbers of the game,
// not read from the images.
constexpr double BottomRightFromBottomLeft = 122.0;
constexpr double TopRightFromTopLeft = 118.0;
constexpr double BottomLeftBelowTopLeft = 129.0;
constexpr double BottomRightBelowTopRight = 155.0;

bool within(double deviation) { return std::fabs(deviation) <= MatchTolerance; }

// A piece's kind is the kind whose image it shares.
bool hasImage(std::int32_t slot, const Image* kindsImage, std::int32_t site) {
  return pieceAt(slot, site).image == kindsImage;
}

// The four tests of a set, in their order; each compares the two pieces it names: a, b, c and d
// hold BottomLeft, BottomRight, TopLeft and TopRight pieces.
bool bottomsBeside(std::int32_t a, std::int32_t b) {
  return within(pieceAt(b, BottomsSite).x - pieceAt(a, BottomsSite).x - BottomRightFromBottomLeft);
}

bool topsBeside(std::int32_t c, std::int32_t d) {
  return within(pieceAt(d, TopsSite).x - pieceAt(c, TopsSite).x - TopRightFromTopLeft);
}

bool leftsStacked(std::int32_t a, std::int32_t c) {
  return within(pieceAt(a, LeftsSite).y - pieceAt(c, LeftsSite).y - BottomLeftBelowTopLeft);
}

bool rightsStacked(std::int32_t b, std::int32_t d) {
  return within(pieceAt(b, RightsSite).y - pieceAt(d, RightsSite).y - BottomRightBelowTopRight);
}

// Every combination of one piece of each kind, in slot order, until one passes all four tests.
// Used only when the count exceeds the table, so that the first slot past it fails its check
// where this scan reaches it, or never if a set turns up first.
bool scanEveryCombination() {
  const Image* bottomLeft = kindImage[BottomLeft];
  const Image* bottomRight = kindImage[BottomRight];
  const Image* topLeft = kindImage[TopLeft];
  const Image* topRight = kindImage[TopRight];
  for (std::int32_t a = 1; a <= pieceCount; ++a) {
    if (!hasImage(a, bottomLeft, BottomLeftSite)) continue;
    for (std::int32_t b = 1; b <= pieceCount; ++b) {
      if (!hasImage(b, bottomRight, BottomRightSite)) continue;
      for (std::int32_t c = 1; c <= pieceCount; ++c) {
        if (!hasImage(c, topLeft, TopLeftSite)) continue;
        for (std::int32_t d = 1; d <= pieceCount; ++d) {
          if (hasImage(d, topRight, TopRightSite) && bottomsBeside(a, b) && topsBeside(c, d) &&
              leftsStacked(a, c) && rightsStacked(b, d)) {
            return true;
          }
        }
      }
    }
  }
  return false;
}

// The slots of one kind, in ascending order.
struct KindSlots {
  std::array<std::int32_t, MaxPieces> slots{};
  std::int32_t count = 0;

  const std::int32_t* begin() const { return slots.data(); }
  const std::int32_t* end() const { return slots.data() + count; }
};

// Each slot is compared with the kind's image on its own, so a slot whose image two kinds share
// serves in both roles, as it does in the full scan.
KindSlots slotsOfKind(PieceKind kind, std::int32_t site) {
  KindSlots found;
  for (std::int32_t slot = 1; slot <= pieceCount; ++slot) {
    if (hasImage(slot, kindImage[static_cast<std::size_t>(kind)], site)) {
      found.slots[static_cast<std::size_t>(found.count++)] = slot;
    }
  }
  return found;
}

}  // namespace

// The combinations of scanEveryCombination in the same order, less those that a test has already
// ruled out: each test sits in the outermost loop that has both its pieces, so test 1 (a, b) is
// made once per pair instead of once per c and d, test 3 (a, c) only for pairs that passed it,
// and tests 2 and 4 in the innermost loop. The tests are pure comparisons of the positions, so
// the first set found and the answer are the same. On a settled playfield of 50 pieces few pairs
// pass test 1, so a search makes some 150 tests where the full scan makes tens of thousands.
bool findAssembledSet() {
  if (pieceCount > MaxPieces) return scanEveryCombination();
  const KindSlots bottomLefts = slotsOfKind(BottomLeft, BottomLeftSite);
  const KindSlots bottomRights = slotsOfKind(BottomRight, BottomRightSite);
  const KindSlots topLefts = slotsOfKind(TopLeft, TopLeftSite);
  const KindSlots topRights = slotsOfKind(TopRight, TopRightSite);
  for (const std::int32_t a : bottomLefts) {
    for (const std::int32_t b : bottomRights) {
      if (!bottomsBeside(a, b)) continue;
      for (const std::int32_t c : topLefts) {
        if (!leftsStacked(a, c)) continue;
        for (const std::int32_t d : topRights) {
          if (topsBeside(c, d) && rightsStacked(b, d)) return true;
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
