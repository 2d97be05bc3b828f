// The picture generator: draws one sunset landscape (sky, moon, sun, clouds, hills with pines, a
// lake with a sailing boat and the reflections, a grassy shore) on a 244 x 268 canvas and cuts it
// into the four piece pictures the game loads, tl.bmp, tr.bmp, bl.bmp and br.bmp, with the same
// cut (picture/cut.h) that the picture tool applies to a player's own picture.
//
// The output is a pure function of the code: it uses only arithmetic that IEEE doubles round
// exactly (picture/exact_math.h, no fused multiply-add), so running the generator again, on this
// machine or another, gives byte-identical files.
//
// Usage: make_pictures <output directory> [preview.bmp]
// The optional second file receives the four pieces assembled on black, as the player sees them.
//    or: make_pictures --icons <icon directory>
// writes the game's icon, the four pieces assembled on a transparent square, as one PNG file per
// size, named <size>x<size>.png.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "icon.h"
#include "picture/cut.h"
#include "picture/exact_math.h"
#include "png.h"
#include "tools/write_file.h"

namespace {

using namespace pilework;

// ---------------------------------------------------------------------------------------------
// Small deterministic maths

// A well-mixed 32-bit hash of a lattice point, for stars, grain and reeds.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343U;
  h ^= static_cast<std::uint32_t>(y) * 0xD8163841U;
  h ^= seed * 0xCB1AB31FU;
  h ^= h >> 16;
  h *= 0x7FEB352DU;
  h ^= h >> 15;
  h *= 0x846CA68BU;
  h ^= h >> 16;
  return h;
}

// A lattice coordinate; the scene only asks near the canvas, the clamp keeps the conversion defined
// whatever the argument.
std::int32_t lattice(double v) { return static_cast<std::int32_t>(std::clamp(v, -1.0e6, 1.0e6)); }

double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return static_cast<double>(hash(x, y, seed) >> 8) / 16777216.0;
}

// Smooth value noise in [0, 1] with cells of one unit.
double valueNoise(double x, double y, std::uint32_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const std::int32_t ix = lattice(fx);
  const std::int32_t iy = lattice(fy);
  const double tx = smoothstep(0.0, 1.0, x - fx);
  const double ty = smoothstep(0.0, 1.0, y - fy);
  const double top = hash01(ix, iy, seed) * (1.0 - tx) + hash01(ix + 1, iy, seed) * tx;
  const double bottom = hash01(ix, iy + 1, seed) * (1.0 - tx) + hash01(ix + 1, iy + 1, seed) * tx;
  return top * (1.0 - ty) + bottom * ty;
}

// Distance from a point to the segment from (ax, ay) to (bx, by).
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double t = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return length(x - ax - t * dx, y - ay - t * dy);
}

// ---------------------------------------------------------------------------------------------
// The scene

constexpr double WaterLine = 170.0;
constexpr double SunX = 166.0;
constexpr double SunY = 127.0;
constexpr double SunRadius = 19.0;

Colour skyGradient(double y) {
  struct Stop {
    double y;
    Colour c;
  };
  static constexpr std::array<Stop, 5> Stops{{
      {0.0, {0.10, 0.09, 0.28}},
      {55.0, {0.34, 0.19, 0.44}},
      {105.0, {0.84, 0.40, 0.36}},
      {148.0, {0.99, 0.64, 0.34}},
      {WaterLine, {1.00, 0.80, 0.50}},
  }};
  if (y <= Stops.front().y) {
    return Stops.front().c;
  }
  for (std::size_t i = 1; i < Stops.size(); ++i) {
    if (y <= Stops[i].y) {
      return mix(Stops[i - 1].c, Stops[i].c, smoothstep(Stops[i - 1].y, Stops[i].y, y));
    }
  }
  return Stops.back().c;
}

// One soft elliptic blob of cloud; a few overlapping blobs make each cloud.
struct Cloud {
  double x;
  double y;
  double width;
  double height;
};
constexpr std::array<Cloud, 9> CloudBlobs{{
    {30.0, 62.0, 30.0, 6.0},
    {52.0, 58.0, 24.0, 7.0},
    {74.0, 64.0, 22.0, 5.0},
    {150.0, 30.0, 26.0, 5.0},
    {172.0, 27.0, 20.0, 6.0},
    {196.0, 32.0, 26.0, 4.5},
    {98.0, 96.0, 28.0, 4.0},
    {124.0, 93.0, 22.0, 4.5},
    {210.0, 90.0, 24.0, 4.0},
}};

Colour sky(double x, double y) {
  Colour c = skyGradient(y);
  // The glow around the sun, wide and warm near the horizon.
  const double d = length(x - SunX, (y - SunY) * 1.4);
  c = c + Colour{1.0, 0.60, 0.28} * (0.45 / (1.0 + (d / 24.0) * (d / 24.0)));
  c = c + Colour{0.35, 0.16, 0.05} * (smoothstep(90.0, WaterLine, y) * 0.6);

  // Stars fade out towards the bright sky.
  const double starry = 1.0 - smoothstep(20.0, 75.0, y);
  if (starry > 0.0) {
    const std::uint32_t h = hash(lattice(std::floor(x)), lattice(std::floor(y)), 7U);
    if (h % 170U == 0U) {
      c = mix(c, Colour{1.0, 0.95, 0.85},
              starry * (0.4 + 0.6 * static_cast<double>(h >> 28) / 15.0));
    }
  }

  // A thin crescent moon.
  const double moon = length(x - 44.0, y - 36.0);
  if (moon < 8.0 && length(x - 48.0, y - 33.0) > 7.0) {
    c = mix(c, Colour{0.98, 0.93, 0.78}, 0.95);
  } else if (moon < 14.0) {
    c = c + Colour{0.10, 0.08, 0.12} * (1.0 - moon / 14.0);
  }

  // The sun, bright in the middle.
  const double sun = length(x - SunX, y - SunY);
  if (sun < SunRadius) {
    c = mix(Colour{1.0, 0.98, 0.86}, Colour{1.0, 0.80, 0.40}, sun / SunRadius);
  }

  double density = 0.0;
  for (const Cloud& b : CloudBlobs) {
    const double u = (x - b.x) / b.width;
    const double v = (y - b.y) / b.height;
    const double q = 1.0 - (u * u + v * v);
    if (q > 0.0) {
      density += q * q;
    }
  }
  density *= 0.75 + 0.5 * valueNoise(x / 7.0, y / 3.0, 11U);
  const double cover = smoothstep(0.25, 0.6, density);
  if (cover > 0.0) {
    // Undersides catch the sun: compare with the density a little lower down.
    double below = 0.0;
    for (const Cloud& b : CloudBlobs) {
      const double u = (x - b.x) / b.width;
      const double v = (y + 3.0 - b.y) / b.height;
      const double q = 1.0 - (u * u + v * v);
      if (q > 0.0) {
        below += q * q;
      }
    }
    const double lit = clamp01(0.5 + (density - below) * 1.6 + (y - 60.0) / 80.0);
    const Colour cloud = mix(Colour{0.36, 0.22, 0.40}, Colour{1.0, 0.62, 0.50}, lit);
    c = mix(c, cloud, cover * 0.9);
  }

  // A few birds heading home: each a shallow V of two short strokes.
  static constexpr std::array<std::array<double, 3>, 4> Birds{
      {{138.0, 58.0, 4.0}, {150.0, 51.0, 3.0}, {157.0, 62.0, 3.5}, {203.0, 70.0, 2.5}}};
  for (const auto& bird : Birds) {
    const double bx = bird[0];
    const double by = bird[1];
    const double span = bird[2];
    const double stroke = std::min(segmentDistance(x, y, bx - span, by - span * 0.5, bx, by),
                                   segmentDistance(x, y, bx, by, bx + span, by - span * 0.6));
    if (stroke < 0.55) {
      return Colour{0.12, 0.08, 0.14};
    }
  }
  return c;
}

double farRidge(double x) {
  return 137.0 + 6.0 * sine(0.035 * x + 0.8) + 3.5 * sine(0.09 * x + 2.1) +
         1.5 * sine(0.23 * x + 0.4);
}

// A smooth bump: 1 at t = 0, falling to 0 at t = -1 and 1 and staying 0 beyond.
double bump(double t) {
  const double q = 1.0 - t * t;
  return q > 0.0 ? q * q : 0.0;
}

// The tops of the big hill on the left and the smaller one on the right; the water line where
// there is no hill.
double leftRidge(double x) {
  return WaterLine - 64.0 * bump((x + 10.0) / 132.0) - 2.0 * sine(0.17 * x + 1.0) * bump(x / 120.0);
}
double rightRidge(double x) { return WaterLine - 36.0 * bump((x - 252.0) / 78.0); }

// A pine on one of the hills: a trunk and three stacked tiers, standing on the ridge at x.
struct Pine {
  double x;
  double height;
  bool onLeftHill;
};
constexpr std::array<Pine, 9> HillPines{{
    {18.0, 31.0, true},
    {31.0, 24.0, true},
    {45.0, 35.0, true},
    {59.0, 22.0, true},
    {76.0, 18.0, true},
    {92.0, 14.0, true},
    {196.0, 15.0, false},
    {208.0, 21.0, false},
    {221.0, 17.0, false},
}};

// Whether the point lies in a pine standing at (baseX, baseY) with the given height.
bool insidePine(double x, double y, double baseX, double baseY, double height) {
  const double up = baseY - y;
  if (up < -2.0 || up > height) {
    return false;
  }
  if (up < 0.0) {
    return std::abs(x - baseX) < 1.0;  // trunk
  }
  const double t = up / height;
  const double tier = t * 3.0 - std::floor(t * 3.0);
  const double halfWidth = height * 0.26 * (1.0 - t) * (1.0 - 0.45 * tier) + 0.4;
  return std::abs(x - baseX) < halfWidth;
}

Colour pineColour(double x, double baseX, double y, double baseY) {
  // The side towards the sun catches a little warm light, more so near the top.
  const double sunSide = x > baseX ? 0.6 + 0.4 * clamp01((baseY - y) / 40.0) : 0.0;
  return Colour{0.04, 0.10, 0.07} + Colour{0.09, 0.06, 0.02} * sunSide;
}

// Everything above the water line, which the lake also reflects.
Colour landscape(double x, double y) {
  for (const Pine& p : HillPines) {
    const double baseY = (p.onLeftHill ? leftRidge(p.x) : rightRidge(p.x)) + 2.0;
    if (insidePine(x, y, p.x, baseY, p.height)) {
      return pineColour(x, p.x, y, baseY);
    }
  }
  const double nearRidge = std::min(leftRidge(x), rightRidge(x));
  if (y > nearRidge) {
    const double depth = y - nearRidge;
    Colour c =
        mix(Colour{0.22, 0.24, 0.15}, Colour{0.08, 0.12, 0.08}, smoothstep(0.0, 40.0, depth));
    // The ridge line glows in the last light; the hill's face is mottled with bushes.
    c = c + Colour{0.45, 0.22, 0.08} * (1.0 - smoothstep(0.0, 2.5, depth));
    c = c * (0.85 + 0.3 * valueNoise(x / 4.0, y / 3.0, 3U));
    return c;
  }
  const double far = farRidge(x);
  if (y > far) {
    const Colour haze = skyGradient(far);
    Colour c =
        mix(Colour{0.40, 0.22, 0.38}, Colour{0.24, 0.15, 0.30}, smoothstep(far, WaterLine, y));
    c = mix(c, haze, 0.30 - 0.25 * smoothstep(far, WaterLine, y));
    return c;
  }
  return sky(x, y);
}

double shoreLine(double x) { return 232.0 + 4.0 * sine(0.05 * x + 1.0) + 2.0 * sine(0.13 * x); }

// The sailing boat on the lake: hull from x 150 to 172 at the water line 204, a sail above.
constexpr double BoatWater = 204.0;
bool insideBoat(double x, double y) {
  const double hullTop = BoatWater - 2.5;
  if (y >= hullTop && y <= BoatWater + 0.5) {
    const double slant = (y - hullTop) * 1.3;
    return x > 150.0 + slant && x < 172.0 - slant * 0.6;
  }
  if (std::abs(x - 162.0) < 0.6 && y < hullTop && y > hullTop - 20.0) {
    return true;  // mast
  }
  // Mainsail: a triangle from the mast back towards the stern.
  const double up = hullTop - 1.0 - y;
  if (up > 0.0 && up < 18.0) {
    const double back = (18.0 - up) * 0.55;
    return x < 161.4 && x > 161.4 - back;
  }
  return false;
}

Colour lake(double x, double y) {
  const double shore = shoreLine(x);
  const double t = clamp01((y - WaterLine) / (shore - WaterLine));
  // Ripples shift the reflection sideways, more so nearer the viewer.
  const double ripple = (0.4 + 1.2 * t) * sine(0.7 * y + 0.05 * x) + 0.5 * sine(0.23 * y + 2.0);
  const double mirroredY = 2.0 * WaterLine - y + 0.6 * sine(0.5 * x + y);
  Colour c = landscape(x + ripple, mirroredY) * Colour{0.80, 0.82, 0.92};
  if (insideBoat(x + ripple * 0.5, 2.0 * BoatWater - y) && y > BoatWater) {
    c = c * 0.35;
  }
  c = mix(c, Colour{0.10, 0.12, 0.26}, 0.15 + 0.45 * t);
  // Glints: short bright streaks, most of them in the path of the sun.
  const double path = 1.0 - smoothstep(6.0, 40.0, std::abs(x - SunX + 4.0 * sine(y * 0.7)));
  const double streak = sine(1.7 * y + 2.0 * sine(0.08 * x + y));
  if (streak > 0.86 - 0.25 * path) {
    c = c + Colour{0.55, 0.40, 0.22} * (0.25 + 0.75 * path) * (1.0 - 0.6 * t);
  }
  // A pale band where the water meets the far shore.
  c = c + Colour{0.25, 0.18, 0.12} * (1.0 - smoothstep(0.0, 2.0, y - WaterLine));
  return c;
}

// The whole scene at one point: the shore in front with its pines and reeds, the lake, the boat
// and everything behind.
Colour scene(double x, double y) {
  // Foreground pines stand on the shore and rise over the lake.
  static constexpr std::array<std::array<double, 3>, 3> Trees{{
      {30.0, 260.0, 66.0},
      {50.0, 262.0, 44.0},
      {112.0, 250.0, 26.0},
  }};
  for (const auto& tree : Trees) {
    if (insidePine(x, y, tree[0], tree[1], tree[2])) {
      return pineColour(x, tree[0], y, tree[1]);
    }
  }
  // Reeds at the water's edge: thin, slightly bent stalks.
  const double edge = shoreLine(x);
  const std::int32_t column = lattice(std::floor(x / 3.0));
  const std::uint32_t h = hash(column, 0, 5U);
  if (h % 3U == 0U && x > 126.0 && x < 205.0) {
    const double reedX = static_cast<double>(column) * 3.0 + 1.5;
    const double reedHeight = 5.0 + static_cast<double>(h >> 28);
    const double up = edge + 2.0 - y;
    if (up > 0.0 && up < reedHeight &&
        std::abs(x - reedX - 0.05 * up * up / reedHeight * 3.0) < 0.55) {
      return Colour{0.12, 0.13, 0.06};
    }
  }
  if (y < edge) {
    if (insideBoat(x, y)) {
      return Colour{0.10, 0.06, 0.10};
    }
    return y < WaterLine ? landscape(x, y) : lake(x, y);
  }
  const double depth = y - edge;
  Colour c = mix(Colour{0.20, 0.30, 0.12}, Colour{0.05, 0.10, 0.05}, smoothstep(0.0, 30.0, depth));
  c = c + Colour{0.30, 0.18, 0.06} * (1.0 - smoothstep(0.0, 2.0, depth));
  c = c * (0.8 + 0.4 * valueNoise(x / 2.0, y / 5.0, 9U));
  return c;
}

// The colour of one canvas pixel, averaged over 4 x 4 samples.
Colour canvasPixel(int px, int py) {
  constexpr int Samples = 4;
  Colour sum{0.0, 0.0, 0.0};
  for (int sy = 0; sy < Samples; ++sy) {
    for (int sx = 0; sx < Samples; ++sx) {
      const double x = px + (sx + 0.5) / Samples;
      const double y = py + (sy + 0.5) / Samples;
      sum = sum + scene(x, y);
    }
  }
  return sum * (1.0 / (Samples * Samples));
}

// ---------------------------------------------------------------------------------------------
// Pieces and files

// Calls `put(canvasIndex, pixel)` for every pixel of the four pieces that is not key-coloured,
// with the pieces in the winning arrangement on the canvas.
template <typename Put>
void forEachPiecePixel(const std::array<PiecePicture, KindCount>& pieces, Put put) {
  // The top-right and bottom-left rectangles overlap a little; in this order, the bottom-left
  // piece's pixels are the ones that show there.
  for (const PieceKind kind : {TopLeft, TopRight, BottomLeft, BottomRight}) {
    const auto i = static_cast<std::size_t>(kind);
    const PieceRect& rect = PieceRects[i];
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const Rgb& p = pieces[i].pixels[static_cast<std::size_t>(y * rect.width + x)];
        if (p != Key) {
          put(static_cast<std::size_t>((rect.top + y) * CanvasWidth + rect.left + x), p);
        }
      }
    }
  }
}

// The four pieces in the winning arrangement on black, as the player sees them once the game is
// won.
PiecePicture assemble(const std::array<PiecePicture, KindCount>& pieces) {
  PiecePicture whole{
      CanvasWidth, CanvasHeight,
      std::vector<Rgb>(static_cast<std::size_t>(CanvasWidth) * CanvasHeight, Rgb{0, 0, 0})};
  forEachPiecePixel(pieces, [&](std::size_t at, const Rgb& p) { whole.pixels[at] = p; });
  return whole;
}

// The same, see-through around the pieces, as the icon shows them.
RgbaImage assembleSeeThrough(const std::array<PiecePicture, KindCount>& pieces) {
  RgbaImage whole{
      CanvasWidth, CanvasHeight,
      std::vector<std::uint8_t>(static_cast<std::size_t>(CanvasWidth) * CanvasHeight * 4U)};
  forEachPiecePixel(pieces, [&](std::size_t at, const Rgb& p) {
    whole.rgba[at * 4U] = p.r;
    whole.rgba[at * 4U + 1] = p.g;
    whole.rgba[at * 4U + 2] = p.b;
    whole.rgba[at * 4U + 3] = 255;
  });
  return whole;
}

// Draws the scene and cuts it into the four pieces; false, after a report, when the outline
// would be cut flat by a piece's edge.
bool makePieces(std::array<PiecePicture, KindCount>& pieces) {
  Canvas canvas;
  canvas.reserve(static_cast<std::size_t>(CanvasWidth) * CanvasHeight);
  for (int y = 0; y < CanvasHeight; ++y) {
    for (int x = 0; x < CanvasWidth; ++x) {
      canvas.push_back(canvasPixel(x, y));
      // The outline must keep clear of the union's edges, or a tab would be cut flat.
      if (outline(x + 0.5, y + 0.5) < 0.0 &&
          !(insidePieceRects(x - 2, y - 2) && insidePieceRects(x + 2, y - 2) &&
            insidePieceRects(x - 2, y + 2) && insidePieceRects(x + 2, y + 2))) {
        std::fprintf(stderr, "make_pictures: the outline reaches the edge at (%d, %d)\n", x, y);
        return false;
      }
    }
  }
  pieces = cutPieces(canvas);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::string(argv[1]) == "--icons";
  if (argc < 2 || argc > 3 || (!icons && std::string(argv[1]).starts_with("--"))) {
    std::fprintf(stderr,
                 "usage: make_pictures <output directory> [preview.bmp]\n"
                 "       make_pictures --icons <icon directory>\n");
    return 2;
  }

  std::array<PiecePicture, KindCount> pieces;
  if (!makePieces(pieces)) {
    return 1;
  }
  if (icons) {
    const RgbaImage whole = assembleSeeThrough(pieces);
    for (const int size : IconSizes) {
      const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
      if (!writePng(std::string(argv[2]) + "/" + name, makeIcon(whole, size))) {
        return 1;
      }
    }
    return 0;
  }

  const std::string directory = argv[1];
  for (std::size_t i = 0; i < PieceRects.size(); ++i) {
    if (!writeFile(directory + "/" + PieceRects[i].file, pieceBmp(pieces[i]))) {
      return 1;
    }
  }
  if (argc == 3 && !writeFile(argv[2], pieceBmp(assemble(pieces)))) {
    return 1;
  }
  return 0;
}
