// Scales the assembled picture down (or, for the largest size, slightly up) to the icon sizes.
// Averaging happens with premultiplied alpha, so the see-through surround does not darken the
// picture's edge; the result goes back to straight alpha for the PNG file.

#include "icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Box {
  int left;
  int top;
  int right;  // one past the last column
  int bottom;
};

Box visibleBox(const RgbaImage& picture) {
  Box box{picture.width, picture.height, 0, 0};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                      static_cast<std::size_t>(x)) *
                     4U;
      if (picture.rgba[i + 3] > 0) {
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
      }
    }
  }
  return box;
}

std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

RgbaImage makeIcon(const RgbaImage& picture, int size) {
  const Box box = visibleBox(picture);
  const int side = std::max(box.right - box.left, box.bottom - box.top);
  // The square's top-left corner in picture coordinates, with the visible part centred in it.
  const int originX = box.left - (side - (box.right - box.left)) / 2;
  const int originY = box.top - (side - (box.bottom - box.top)) / 2;
  const double scale = static_cast<double>(side) / size;

  RgbaImage icon{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4))};
  for (int ty = 0; ty < size; ++ty) {
    const double y0 = ty * scale;
    const double y1 = (ty + 1) * scale;
    for (int tx = 0; tx < size; ++tx) {
      const double x0 = tx * scale;
      const double x1 = (tx + 1) * scale;
      std::array<double, 4> sum{};  // premultiplied red, green, blue, and alpha
      for (int sy = static_cast<int>(y0); sy < y1; ++sy) {
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
        const int py = originY + sy;
        for (int sx = static_cast<int>(x0); sx < x1; ++sx) {
          const int px = originX + sx;
          if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
            continue;  // outside the picture the square is see-through
          }
          const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
          const auto i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(px)) *
                         4U;
          const double alpha = picture.rgba[i + 3] / 255.0;
          for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += w * alpha * picture.rgba[i + c];
          }
          sum[3] += w * alpha;
        }
      }
      const double area = scale * scale;
      const auto o = (static_cast<std::size_t>(ty) * static_cast<std::size_t>(size) +
                      static_cast<std::size_t>(tx)) *
                     4U;
      const double alpha = sum[3] / area;
      if (alpha > 0.0) {
        for (std::size_t c = 0; c < 3; ++c) {
          icon.rgba[o + c] = toByte(sum[c] / sum[3]);
        }
      }
      icon.rgba[o + 3] = toByte(alpha * 255.0);
    }
  }
  return icon;
}
