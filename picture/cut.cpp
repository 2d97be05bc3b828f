// The cut. Every value here shapes the shipped pictures, whose bytes the tests compare with
// assets/: a change to the outline or the shading is a change of the shipped files.
#include "picture/cut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "picture/bmp_file.h"

namespace pilework {

namespace {

// The rectangle of `kind`'s picture with its top-left corner at (left, top).
constexpr PieceRect placedPiece(PieceKind kind, int left, int top) {
  const PieceImageFile& file = pieceImageFile(kind);
  return {file.fileName, left, top, file.width, file.height};
}

// Width of the key-coloured margin between a piece's outer edges and the picture's outline.
constexpr double Margin = 14.0;

// A rounded tab (sticking out of the outline) or blank (cut into it), centred near an outer edge.
struct Notch {
  double x;
  double y;
  bool tab;
};
constexpr double NotchRadius = 6.5;

// Every piece has one tab and one blank on its outer edges, each at its own place, like a jigsaw
// piece; centres lie 4 px beyond or within the inset outline.
constexpr std::array<Notch, 8> Notches{{
    {60.0, 6.0 + Margin - 4.0, true},      // top-left piece, top edge
    {Margin + 4.0, 72.0, false},           // top-left piece, left edge
    {184.0, Margin + 4.0, false},          // top-right piece, top edge
    {244.0 - Margin + 4.0, 78.0, true},    // top-right piece, right edge
    {Margin - 4.0, 202.0, true},           // bottom-left piece, left edge
    {64.0, 268.0 - Margin - 4.0, false},   // bottom-left piece, bottom edge
    {168.0, 268.0 - Margin + 4.0, true},   // bottom-right piece, bottom edge
    {226.0 - Margin - 4.0, 212.0, false},  // bottom-right piece, right edge
}};

std::uint8_t toByte(double v) {
  // Converting a NaN would be undefined; should one ever come in, it becomes black.
  const double c = std::isnan(v) ? 0.0 : clamp01(v);
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// The shade of each pixel of one piece: the key colour outside the outline, a darker line just
// inside it and along the piece's own edges, where it meets the other pieces.
std::vector<double> pieceShade(const PieceRect& rect) {
  std::vector<double> shade;
  shade.reserve(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const int cx = rect.left + x;
      const int cy = rect.top + y;
      const double inside = -outline(cx + 0.5, cy + 0.5);
      if (inside <= 0.0) {
        shade.push_back(OutsideOutline);
        continue;
      }
      const bool onEdge = x == 0 || y == 0 || x == rect.width - 1 || y == rect.height - 1;
      double factor = 1.0 - 0.42 * clamp01(1.0 - (inside - 0.4) / 1.4);
      if (onEdge) {
        factor = std::min(factor, 0.85);
      }
      shade.push_back(factor);
    }
  }
  return shade;
}

// Cuts one piece out of the canvas with its shade.
PiecePicture cutPiece(const PieceRect& rect, const std::vector<double>& shade,
                      const Canvas& canvas) {
  PiecePicture piece{rect.width, rect.height, {}};
  piece.pixels.reserve(shade.size());
  std::size_t i = 0;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x, ++i) {
      if (shade[i] < 0.0) {
        piece.pixels.push_back(Key);
        continue;
      }
      const int cx = rect.left + x;
      const int cy = rect.top + y;
      piece.pixels.push_back(
          toRgb(canvas[static_cast<std::size_t>(cy) * CanvasWidth + static_cast<std::size_t>(cx)] *
                shade[i]));
    }
  }
  return piece;
}

}  // namespace

const std::array<PieceRect, KindCount> PieceRects{{
    placedPiece(BottomLeft, 0, 135),
    placedPiece(BottomRight, 122, 155),
    placedPiece(TopLeft, 0, 6),
    placedPiece(TopRight, 118, 0),
}};

bool insidePieceRects(int x, int y) {
  return std::any_of(PieceRects.begin(), PieceRects.end(), [x, y](const PieceRect& p) {
    return x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height;
  });
}

// The body is the union of the pieces inset by the margin: a tall block for the left column and
// the bottom-right piece and a block for the top-right piece, which reaches 6 px higher and 18 px
// further right.
double outline(double x, double y) {
  const double left = roundedBox(x, y, Margin, 6.0 + Margin, 226.0 - Margin, 268.0 - Margin, 12.0);
  const double topRight = roundedBox(x, y, 118.0, Margin, 244.0 - Margin, 155.0 - Margin, 12.0);
  double d = smoothMin(left, topRight, 8.0);
  // A gentle waviness, as if cut by hand.
  d += 0.6 * sine(0.21 * x + 0.5) + 0.6 * sine(0.23 * y + 1.9);
  for (const Notch& n : Notches) {
    const double circle = length(x - n.x, y - n.y) - NotchRadius;
    d = n.tab ? smoothMin(d, circle, 4.0) : smoothMax(d, -circle, 3.0);
  }
  return d;
}

Rgb toRgb(Colour c) {
  Rgb p{toByte(c.r), toByte(c.g), toByte(c.b)};
  if (p == Key) {
    p.b = 254;
  }
  return p;
}

PieceShades pieceShades() {
  PieceShades shades;
  for (std::size_t i = 0; i < PieceRects.size(); ++i) shades[i] = pieceShade(PieceRects[i]);
  return shades;
}

std::array<PiecePicture, KindCount> cutPieces(const Canvas& canvas, const PieceShades& shades) {
  std::array<PiecePicture, KindCount> pieces;
  for (std::size_t i = 0; i < PieceRects.size(); ++i) {
    pieces[i] = cutPiece(PieceRects[i], shades[i], canvas);
  }
  return pieces;
}

std::array<PiecePicture, KindCount> cutPieces(const Canvas& canvas) {
  return cutPieces(canvas, pieceShades());
}

std::vector<std::uint8_t> pieceBmp(const PiecePicture& piece) {
  BmpFile bmp;
  bmp.width = piece.width;
  bmp.height = piece.height;
  bmp.rows.clear();
  for (int y = piece.height - 1; y >= 0; --y) {
    std::vector<std::uint32_t>& row = bmp.rows.emplace_back();
    for (int x = 0; x < piece.width; ++x) {
      const Rgb& p =
          piece.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(piece.width) +
                       static_cast<std::size_t>(x)];
      row.push_back((std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b);
    }
  }
  return bmp.bytes();
}

}  // namespace pilework
