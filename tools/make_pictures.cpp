// The picture generator: draws one sunset landscape (sky, moon, sun, clouds, hills with pines, a
// lake with a sailing boat and the reflections, a grassy shore) on a 244 x 268 canvas and cuts it
// into the four piece pictures the game loads, tl.bmp, tr.bmp, bl.bmp and br.bmp.
//
// The pieces sit on the canvas where the winning arrangement puts them, so the four together show
// the whole picture. Their rectangles meet along straight seams; the picture's outer outline is
// inset from the pieces' outer edges and carries rounded tabs and blanks, and everything outside it
// is the key colour, which the game draws as see-through. A thin darker line follows each piece's
// own outline so that pieces lying side by side can be told apart.
//
// The output is a pure function of the code: it uses only arithmetic that IEEE doubles round
// exactly (its own sine, no library sine or exponential, no fused multiply-add), so running the
// generator again, on this machine or another, gives byte-identical files.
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

#include "game/piece_kinds.h"
#include "icon.h"
#include "png.h"
#include "tools/bmp_file.h"
#include "tools/write_file.h"

namespace {

constexpr int CanvasWidth = 244;
constexpr int CanvasHeight = 268;

// One piece picture: its file, and its rectangle on the canvas (left, top, width, height).
struct PieceRect {
  const char* file;
  int left;
  int top;
  int width;
  int height;
};

// The picture of `kind`, the game's file of that size, with its top-left corner at (left, top).
constexpr PieceRect placedPiece(pilework::PieceKind kind, int left, int top) {
  const pilework::PieceImageFile& file = pilework::pieceImageFile(kind);
  return {file.fileName, left, top, file.width, file.height};
}

// The four pieces in the winning arrangement: top-right 118 px right of top-left, bottom-right
// 122 px right of bottom-left, bottom-left 129 px below top-left, bottom-right 155 px below
// top-right. Their rectangles leave out [0,118) x [0,6) and [226,244) x [155,268).
constexpr std::array<PieceRect, 4> Pieces{{
    placedPiece(pilework::TopLeft, 0, 6),
    placedPiece(pilework::TopRight, 118, 0),
    placedPiece(pilework::BottomLeft, 0, 135),
    placedPiece(pilework::BottomRight, 122, 155),
}};

constexpr double Pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Small deterministic maths

struct Colour {
  double r;
  double g;
  double b;
};

Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

Colour mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }

double smoothstep(double edge0, double edge1, double v) {
  const double t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

// Sine by range reduction and a Taylor polynomial (error below 1e-7): unlike the library sine its
// result does not depend on the C library, which keeps the files identical everywhere.
double sine(double x) {
  double r = x - std::floor(x / (2.0 * Pi) + 0.5) * (2.0 * Pi);
  if (r > Pi / 2.0) {
    r = Pi - r;
  } else if (r < -Pi / 2.0) {
    r = -Pi - r;
  }
  const double r2 = r * r;
  return r * (1.0 + r2 * (-1.0 / 6.0 +
                          r2 * (1.0 / 120.0 +
                                r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0 - r2 / 39916800.0)))));
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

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

double smoothMin(double a, double b, double k) {
  const double h = clamp01(0.5 + 0.5 * (b - a) / k);
  return b * (1.0 - h) + a * h - k * h * (1.0 - h);
}

double smoothMax(double a, double b, double k) { return -smoothMin(-a, -b, k); }

// Signed distance to a rectangle with rounded corners, negative inside.
double roundedBox(double x, double y, double left, double top, double right, double bottom,
                  double radius) {
  const double qx = std::abs(x - (left + right) / 2.0) - ((right - left) / 2.0 - radius);
  const double qy = std::abs(y - (top + bottom) / 2.0) - ((bottom - top) / 2.0 - radius);
  return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Distance from a point to the segment from (ax, ay) to (bx, by).
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double t = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return length(x - ax - t * dx, y - ay - t * dy);
}

// ---------------------------------------------------------------------------------------------
// The outline of the picture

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

// Signed distance (roughly, in pixels) to the picture's outline, negative inside. The body is the
// union of the pieces inset by the margin: a tall block for the left column and the bottom-right
// piece and a block for the top-right piece, which reaches 6 px higher and 18 px further right.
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

struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};
constexpr Rgb Key{255, 0, 255};

std::uint8_t toByte(double v) {
  // Converting a NaN would be undefined; should one ever come out of the scene it becomes black.
  const double c = std::isnan(v) ? 0.0 : clamp01(v);
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// A picture pixel never takes the key colour, which would make it see-through.
Rgb toRgb(Colour c) {
  Rgb p{toByte(c.r), toByte(c.g), toByte(c.b)};
  if (p.r == Key.r && p.g == Key.g && p.b == Key.b) {
    p.b = 254;
  }
  return p;
}

bool insideUnion(int x, int y) {
  return std::any_of(Pieces.begin(), Pieces.end(), [x, y](const PieceRect& p) {
    return x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height;
  });
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // top row first
};

// Cuts one piece out of the canvas: key colour outside the outline, a darker line just inside it
// and along the piece's own edges, where it meets the other pieces.
Picture cutPiece(const PieceRect& rect, const std::vector<Colour>& canvas) {
  Picture piece{rect.width, rect.height, {}};
  piece.pixels.reserve(static_cast<std::size_t>(rect.width) *
                       static_cast<std::size_t>(rect.height));
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const int cx = rect.left + x;
      const int cy = rect.top + y;
      const double inside = -outline(cx + 0.5, cy + 0.5);
      if (inside <= 0.0) {
        piece.pixels.push_back(Key);
        continue;
      }
      const bool onEdge = x == 0 || y == 0 || x == rect.width - 1 || y == rect.height - 1;
      double shade = 1.0 - 0.42 * clamp01(1.0 - (inside - 0.4) / 1.4);
      if (onEdge) {
        shade = std::min(shade, 0.85);
      }
      piece.pixels.push_back(
          toRgb(canvas[static_cast<std::size_t>(cy) * CanvasWidth + static_cast<std::size_t>(cx)] *
                shade));
    }
  }
  return piece;
}

// Writes an uncompressed 24-bit BMP, bottom row first, rows padded to 4 bytes. Reports and returns
// false when the file cannot be written.
bool writeBmp(const std::string& path, const Picture& picture) {
  pilework::BmpFile bmp;
  bmp.width = picture.width;
  bmp.height = picture.height;
  bmp.rows.clear();
  for (int y = picture.height - 1; y >= 0; --y) {
    std::vector<std::uint32_t>& row = bmp.rows.emplace_back();
    for (int x = 0; x < picture.width; ++x) {
      const Rgb& p =
          picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(x)];
      row.push_back((std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b);
    }
  }
  const std::vector<std::uint8_t> out = bmp.bytes();
  return writeFile(path, out);
}

// Calls `put(canvasIndex, pixel)` for every pixel of the four pieces that is not key-coloured,
// with the pieces in the winning arrangement on the canvas.
template <typename Put>
void forEachPiecePixel(const std::array<Picture, 4>& pieces, Put put) {
  for (std::size_t i = 0; i < Pieces.size(); ++i) {
    const PieceRect& rect = Pieces[i];
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const Rgb& p = pieces[i].pixels[static_cast<std::size_t>(y * rect.width + x)];
        if (p.r != Key.r || p.g != Key.g || p.b != Key.b) {
          put(static_cast<std::size_t>((rect.top + y) * CanvasWidth + rect.left + x), p);
        }
      }
    }
  }
}

// The four pieces in the winning arrangement on black, as the player sees them once the game is
// won.
Picture assemble(const std::array<Picture, 4>& pieces) {
  Picture whole{
      CanvasWidth, CanvasHeight,
      std::vector<Rgb>(static_cast<std::size_t>(CanvasWidth) * CanvasHeight, Rgb{0, 0, 0})};
  forEachPiecePixel(pieces, [&](std::size_t at, const Rgb& p) { whole.pixels[at] = p; });
  return whole;
}

// The same, see-through around the pieces, as the icon shows them.
RgbaImage assembleSeeThrough(const std::array<Picture, 4>& pieces) {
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
bool makePieces(std::array<Picture, 4>& pieces) {
  std::vector<Colour> canvas;
  canvas.reserve(static_cast<std::size_t>(CanvasWidth) * CanvasHeight);
  for (int y = 0; y < CanvasHeight; ++y) {
    for (int x = 0; x < CanvasWidth; ++x) {
      canvas.push_back(canvasPixel(x, y));
      // The outline must keep clear of the union's edges, or a tab would be cut flat.
      if (outline(x + 0.5, y + 0.5) < 0.0 &&
          !(insideUnion(x - 2, y - 2) && insideUnion(x + 2, y - 2) && insideUnion(x - 2, y + 2) &&
            insideUnion(x + 2, y + 2))) {
        std::fprintf(stderr, "make_pictures: the outline reaches the edge at (%d, %d)\n", x, y);
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < Pieces.size(); ++i) {
    pieces[i] = cutPiece(Pieces[i], canvas);
  }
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

  std::array<Picture, 4> pieces;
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
  for (std::size_t i = 0; i < Pieces.size(); ++i) {
    if (!writeBmp(directory + "/" + Pieces[i].file, pieces[i])) {
      return 1;
    }
  }
  if (argc == 3 && !writeBmp(argv[2], assemble(pieces))) {
    return 1;
  }
  return 0;
}
