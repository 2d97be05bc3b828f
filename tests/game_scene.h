// Small scenes for the tests of the rules: stand-in piece images of the real sizes, pieces placed
// by hand, a pointer driven through the window's mouse state, and the states a check must stop.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/piece_kinds.h"
#include "game/state.h"
#include "platform/input/key_buffer.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/mouse_state.h"
#include "platform/runtime/random.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"

namespace pilework::scene {

// An image of the size of `kind`'s picture, key colour throughout.
inline Image standInImage(PieceKind kind) {
  const PieceImageFile& file = pieceImageFile(kind);
  return Image(static_cast<std::uint32_t>(file.width), static_cast<std::uint32_t>(file.height),
               0xFF000000u | KeyColour);
}

// Images with the sizes of the real ones, key colour throughout: the rules read only width and
// height, and drawing them leaves the screen as it is.
inline std::array<Image, KindCount>& standInImages() {
  static std::array<Image, KindCount> images{{
      standInImage(BottomLeft),
      standInImage(BottomRight),
      standInImage(TopLeft),
      standInImage(TopRight),
  }};
  return images;
}

inline double heightOf(PieceKind kind) { return static_cast<double>(pieceImageFile(kind).height); }

inline const char* kindName(const Image* image) {
  constexpr std::array<const char*, KindCount> Names{"BottomLeft", "BottomRight", "TopLeft",
                                                     "TopRight"};
  for (std::size_t k = 0; k < kindImage.size(); ++k) {
    if (image == kindImage[k]) return Names[k];
  }
  return "no kind";
}

// Releases every button of the window's mouse state and sets the ones in `buttons`, under the
// screen lock as the window thread does.
inline void holdButtons(std::int32_t buttons) {
  const ScreenLockScope scope;
  for (std::int32_t value = 1; value <= 16; value *= 2) {
    noteButtonUp(value);
    if ((buttons & value) != 0) noteButtonDown(value);
  }
}

// The pointer inside the window at (x, y) with `buttons` held, as the window thread records it.
inline void pointerAt(std::int32_t x, std::int32_t y, std::int32_t buttons) {
  lockScreen();
  noteMouseInside(true);
  noteMousePosition(x, y);
  holdButtons(buttons);
  unlockScreen(-1, -1);
}

// The pointer outside the window, with whatever buttons are still held.
inline void pointerGone() {
  lockScreen();
  noteMouseInside(false);
  unlockScreen(-1, -1);
}

// A key stored as the window thread stores it: under the screen lock.
inline void typeKey(std::int32_t code) {
  const ScreenLockScope scope;
  storeKey(code);
}

// The state before the first frame, with the stand-in images as kindImage, an unseeded
// generator, an empty key buffer and a window that has just opened.
inline void freshGame() {
  resetGame();
  resetRandom();
  {
    const ScreenLockScope windowSide;
    resetKeyBuffer();
    resetMouseState();
  }
  for (std::size_t k = 0; k < kindImage.size(); ++k) kindImage[k] = &standInImages()[k];
}

// Fills the next slot with a piece of `kind` at (x, y) moving at `speedY`; returns its slot.
inline std::int32_t place(PieceKind kind, double x, double y, double speedY = 0.0) {
  ++pieceCount;
  Piece& piece = pieces[static_cast<std::size_t>(pieceCount)];
  piece.image = kindImage[static_cast<std::size_t>(kind)];
  piece.x = x;
  piece.y = y;
  piece.speedY = speedY;
  return pieceCount;
}

// Every test of the rules starts from a fresh game.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { freshGame(); }
  void TearDown() override { closeFrameBuffer(); }
};

// An image of the screen's depth filled with `colour`, for tests that draw; needs an open frame
// buffer. Images are never freed, so the ones made here stay reachable until the end.
inline Image* screenImage(std::uint32_t width, std::uint32_t height, std::uint32_t colour,
                          std::uint32_t flags = 0) {
  static std::vector<Image*> made;
  Image* image = createImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                             colour, 0, flags);
  made.push_back(image);
  return image;
}

// A state that no frame of the game can reach, and the operation that must stop at its check.
struct BrokenState {
  const char* name;
  void (*build)();      // after freshGame
  void (*operation)();  // ends the process with the report
  std::int32_t code;
  std::int32_t site;
};

inline void PrintTo(const BrokenState& state, std::ostream* out) { *out << state.name; }

inline std::string brokenStateName(const ::testing::TestParamInfo<BrokenState>& info) {
  return info.param.name;
}

// Each row: the process ends with exactly the report of its code and site. The test itself is
// defined once, in frame_test.cpp; each area instantiates it with its own rows.
class BrokenStateTest : public ::testing::TestWithParam<BrokenState> {};

}  // namespace pilework::scene
