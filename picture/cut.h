// The cut: one 244 x 268 canvas into the four piece pictures the game loads, with the outline of
// the shipped pieces. The picture generator cuts the shipped scene with it and the picture tool a
// player's own picture, so both get the same tabs, blanks, inset edge and darker edge line.
//
// The pieces sit on the canvas where the winning arrangement puts them, so the four together show
// the whole canvas. Their rectangles meet along straight seams; the picture's outer outline is
// inset from the pieces' outer edges and carries rounded tabs and blanks, and everything outside
// it is the key colour, which the game draws as see-through. A thin darker line follows each
// piece's own outline so that pieces lying side by side can be told apart.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/piece_kinds.h"
#include "picture/exact_math.h"

namespace pilework {

inline constexpr int CanvasWidth = 244;
inline constexpr int CanvasHeight = 268;

// One piece picture's rectangle on the canvas (left, top, width, height) and its file.
struct PieceRect {
  const char* file;
  int left;
  int top;
  int width;
  int height;
};

// The four rectangles in the winning arrangement, in PieceKind order: top-right 118 px right of
// top-left, bottom-right 122 px right of bottom-left, bottom-left 129 px below top-left,
// bottom-right 155 px below top-right. They leave out [0,118) x [0,6) and [226,244) x [155,268).
extern const std::array<PieceRect, KindCount> PieceRects;

// Whether canvas pixel (x, y) lies in one of the four rectangles.
bool insidePieceRects(int x, int y);

// Signed distance (roughly, in pixels) from canvas point (x, y) to the picture's outline,
// negative inside.
double outline(double x, double y);

struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb Key{255, 0, 255};

// A colour as the bytes of a piece pixel, rounded; never the key colour, which would be a hole
// (0xFF00FF becomes its nearest other colour, 0xFF00FE).
Rgb toRgb(Colour c);

// One piece picture, top row first.
struct PiecePicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

// A canvas of CanvasWidth x CanvasHeight colours, top row first.
using Canvas = std::vector<Colour>;

// For each piece, in PieceKind order, the factor that each of its pixels' colour is multiplied by
// (1 inside, less along the darker line), top row first, or OutsideOutline for a pixel outside
// the outline, which is the key colour. It is the outline alone, the same for every picture, so
// the picture tool works it out while the picture decodes.
inline constexpr double OutsideOutline = -1.0;
using PieceShades = std::array<std::vector<double>, KindCount>;
PieceShades pieceShades();

// The four pieces cut out of `canvas` with the shades of pieceShades(), in PieceKind order.
std::array<PiecePicture, KindCount> cutPieces(const Canvas& canvas, const PieceShades& shades);
std::array<PiecePicture, KindCount> cutPieces(const Canvas& canvas);

// The piece as the bytes of an uncompressed 24-bit BMP file, bottom row first.
std::vector<std::uint8_t> pieceBmp(const PiecePicture& piece);

}  // namespace pilework
