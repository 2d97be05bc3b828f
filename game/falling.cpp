// The falling and stacking rules.
//
// A piece gains speed under constant gravity every frame and never loses it: the floor and the
// piece below only put it back on top, so a piece at rest is carried down by its speed and lifted
// again each frame until its speed reaches its own height and it falls through. Pieces are moved
// one at a time in slot order, each against the others as they stand at that moment.
#include "game/falling.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/check_sites.h"
#include "game/state.h"

namespace pilework {

namespace {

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

// Every piece against every other, each test checked as it is reached, so that a table that
// breaks a check fails at the first check it breaks.
void stepPiecesCheckingEach() {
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

// Whether every check of stepPiecesCheckingEach passes: the count within the table and an image
// in every slot in use. (A count below 0 moves nothing there, and is left to it too.)
bool everyCheckPasses() {
  if (pieceCount < 0 || pieceCount > MaxPieces) return false;
  for (std::int32_t slot = 1; slot <= pieceCount; ++slot) {
    if (pieces[static_cast<std::size_t>(slot)].image == nullptr) return false;
  }
  return true;
}

// Which pieces' horizontal spans meet, kept from one frame to the next: bit j of spansMeet[i]
// tells whether the closed spans of slots i and j meet, for the x and width that spanKeys holds
// for both. The relation is symmetric, the same two comparisons either way round. Pieces fall
// straight down and only the carried one moves sideways, so from frame to frame only the slots
// whose x or width changed are compared anew, and none when nothing is carried.
struct SpanKey {
  std::uint64_t xBits = 0;  // the x, bit for bit, so that a position that is not a number is kept
  std::uint32_t width = 0;

  bool operator==(const SpanKey&) const = default;
};
std::array<SpanKey, MaxPieces + 1> spanKeys{};         // what each slot's bits were found for
std::array<std::uint64_t, MaxPieces + 1> spansMeet{};  // bit j of slot i: the spans meet
std::int32_t spanSlots = 0;  // the count the bits were found for: no bit above it is set

SpanKey spanKeyOf(const Piece& piece) {
  // The position's bits, so that a key found for one value never matches another (std::bit_cast
  // would do; the browser build's C++ library lacks it).
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof piece.x);
  std::memcpy(&bits, &piece.x, sizeof bits);
  return {bits, piece.image->width};
}

// Compares slot `slot` with every slot in use anew.
void findSpansMeeting(std::size_t slot, std::size_t count) {
  const double left = pieces[slot].x;
  const double right = left + static_cast<double>(spanKeys[slot].width);
  const std::uint64_t bit = std::uint64_t{1} << slot;
  std::uint64_t row = 0;
  for (std::size_t j = 1; j <= count; ++j) {
    const double otherLeft = pieces[j].x;
    const double otherRight = otherLeft + static_cast<double>(spanKeys[j].width);
    const bool meets = !(right < otherLeft) & !(left > otherRight);
    row |= static_cast<std::uint64_t>(meets) << j;
    spansMeet[j] = meets ? spansMeet[j] | bit : spansMeet[j] & ~bit;
  }
  spansMeet[slot] = row;
}

// Brings spansMeet up to date with the slots in use: all of them anew when the count changed,
// else only those whose key changed.
void updateSpansMeeting() {
  const auto count = static_cast<std::size_t>(pieceCount);
  std::uint64_t changed = 0;
  for (std::size_t slot = 1; slot <= count; ++slot) {
    const SpanKey key = spanKeyOf(pieces[slot]);
    changed |= static_cast<std::uint64_t>(key != spanKeys[slot] || spanSlots != pieceCount) << slot;
    spanKeys[slot] = key;
  }
  spanSlots = pieceCount;
  for (; changed != 0; changed &= changed - 1) {
    findSpansMeeting(static_cast<std::size_t>(std::countr_zero(changed)), count);
  }
}

}  // namespace

// The moves of stepPiecesCheckingEach in the same order, with the same arithmetic, less the
// pieces whose horizontal spans do not meet the moving one's: restOn returns for those before
// anything changes, and no x changes while pieces fall, so which spans meet is known before the
// first piece moves. That saves the test of every pair in every frame, whose outcome a
// processor's branch predictor has forgotten after the pause between two frames.
void stepPieces() {
  if (!everyCheckPasses()) {
    stepPiecesCheckingEach();
    return;
  }
  updateSpansMeeting();
  const auto count = static_cast<std::size_t>(pieceCount);
  const auto held = static_cast<std::size_t>(heldPiece);
  const std::uint64_t heldBit =
      heldPiece >= 1 && heldPiece <= MaxPieces ? std::uint64_t{1} << held : 0;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i == held) continue;
    Piece& moving = pieces[i];
    moving.speedY += Gravity;
    double y = moving.y + moving.speedY;
    const auto height = static_cast<double>(moving.image->height);
    if (y + height > FloorY) y = FloorY - height;
    // The pieces it may come to rest on, in slot order.
    std::uint64_t supports = spansMeet[i] & ~heldBit & ~(std::uint64_t{1} << i);
    for (; supports != 0; supports &= supports - 1) {
      const double topOfJ = pieces[static_cast<std::size_t>(std::countr_zero(supports))].y;
      if (y < topOfJ && y + height > topOfJ) y = topOfJ - height;
    }
    moving.y = y;
  }
}

}  // namespace pilework
