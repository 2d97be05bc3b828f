// The four kinds of piece, the quarters of the picture, and the picture file of each: its name,
// the size of the image it is loaded into and the check site of its load.
//
// The one table of the pieces' pictures: the game, the picture cut and so the generator of the
// shipped pictures, the tests, the benchmarks and the Python test harness (tests/harness/field.py
// reads the rows below, and the bench scripts ask it) all take it from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/check_sites.h"

namespace pilework {

// The value is what the spawn draw yields for the kind and the index of its image in kindImage.
enum PieceKind : std::int32_t {
  BottomLeft = 0,
  BottomRight = 1,
  TopLeft = 2,
  TopRight = 3,
};
inline constexpr std::int32_t KindCount = 4;

// One piece's picture: its file, the size of its image, and the check site of its load.
struct PieceImageFile {
  PieceKind kind;
  const char* fileName;
  std::int32_t width;
  std::int32_t height;
  std::int32_t site;
};

// In load order, which is also PieceKind order: the first file that fails ends the program, so
// the later ones are not tried.
inline constexpr std::array<PieceImageFile, KindCount> PieceImageFiles{{
    {BottomLeft, "bl.bmp", 122, 133, LoadBottomLeftSite},
    {BottomRight, "br.bmp", 104, 113, LoadBottomRightSite},
    {TopLeft, "tl.bmp", 118, 129, LoadTopLeftSite},
    {TopRight, "tr.bmp", 126, 155, LoadTopRightSite},
}};

// The picture of `kind`.
constexpr const PieceImageFile& pieceImageFile(PieceKind kind) {
  return PieceImageFiles[static_cast<std::size_t>(kind)];
}

static_assert(
    [] {
      for (std::size_t k = 0; k < PieceImageFiles.size(); ++k) {
        if (PieceImageFiles[k].kind != static_cast<PieceKind>(k)) return false;
      }
      return true;
    }(),
    "PieceImageFiles must list the kinds in PieceKind order");

}  // namespace pilework
