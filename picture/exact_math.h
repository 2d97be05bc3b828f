// Arithmetic that gives the same bytes on every machine: colours as three doubles, and a sine,
// blends and distance shapes built only from operations that IEEE doubles round exactly (no
// library sine or exponential). The piece outline and the shipped picture's scene are drawn
// with it, so the pictures come out byte-identical wherever they are made; the files that use it
// are compiled without fused multiply-add for the same reason.
#pragma once

#include <algorithm>
#include <cmath>

namespace pilework {

// A colour with red, green and blue from 0 (none) to 1 (full).
struct Colour {
  double r;
  double g;
  double b;
};

inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

inline constexpr double Pi = 3.14159265358979323846;

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

inline Colour mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }

inline double smoothstep(double edge0, double edge1, double v) {
  const double t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

// Sine by range reduction and a Taylor polynomial (error below 1e-7): unlike the library sine its
// result does not depend on the C library.
inline double sine(double x) {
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

inline double length(double x, double y) { return std::sqrt(x * x + y * y); }

inline double smoothMin(double a, double b, double k) {
  const double h = clamp01(0.5 + 0.5 * (b - a) / k);
  return b * (1.0 - h) + a * h - k * h * (1.0 - h);
}

inline double smoothMax(double a, double b, double k) { return -smoothMin(-a, -b, k); }

// Signed distance to a rectangle with rounded corners, negative inside.
inline double roundedBox(double x, double y, double left, double top, double right, double bottom,
                         double radius) {
  const double qx = std::abs(x - (left + right) / 2.0) - ((right - left) / 2.0 - radius);
  const double qy = std::abs(y - (top + bottom) / 2.0) - ((bottom - top) / 2.0 - radius);
  return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

}  // namespace pilework
