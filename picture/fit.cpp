// The fit. Along one axis of n source pixels, scaled by s to m output pixels centred on the
// source, output pixel i covers the source from c + i / s to c + (i + 1) / s, where
// c = (n - m / s) / 2. Shrinking (s < 1) weights each source pixel by the length of it that the
// interval covers; enlarging takes the source point under the output pixel's centre and weights
// its two neighbours linearly, the edge pixel standing in beyond the edge.
#include "picture/fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pilework {

namespace {

// One output pixel along an axis: the first source pixel it takes and the weight of each.
struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> axisTaps(std::uint32_t sourceLength, int outputLength, double scale) {
  const double n = sourceLength;
  const double start = (n - outputLength / scale) / 2.0;
  std::vector<Taps> taps(static_cast<std::size_t>(outputLength));
  for (int i = 0; i < outputLength; ++i) {
    Taps& t = taps[static_cast<std::size_t>(i)];
    std::vector<double> weights;
    if (scale < 1.0) {
      const double from = std::clamp(start + i / scale, 0.0, n);
      const double to = std::clamp(start + (i + 1) / scale, from, n);
      const double first = std::floor(from);
      for (double k = first; k < to; k += 1.0) {
        weights.push_back(std::min(to, k + 1.0) - std::max(from, k));
      }
      t.first = static_cast<std::uint32_t>(first);
    } else {
      const double centre = std::clamp(start + (i + 0.5) / scale - 0.5, 0.0, n - 1.0);
      const double left = std::floor(centre);
      const double right = centre - left;
      t.first = static_cast<std::uint32_t>(left);
      weights.push_back(1.0 - right);
      if (right > 0.0) weights.push_back(right);
    }
    double total = 0.0;
    for (const double w : weights) total += w;
    if (weights.empty() || total <= 0.0) {
      // An interval of no length, at most at a rounding edge: the nearest pixel.
      t.first = std::min(t.first, sourceLength - 1);
      t.weights = {1.0F};
      continue;
    }
    for (const double w : weights) t.weights.push_back(static_cast<float>(w / total));
  }
  return taps;
}

// The pixel of the unturned result (width w, height h) that canvas pixel (x, y) shows.
std::size_t turnedIndex(int orientation, int x, int y, int w, int h) {
  int u = x;
  int v = y;
  switch (orientation) {
    case 2:
      u = w - 1 - x;
      break;
    case 3:
      u = w - 1 - x;
      v = h - 1 - y;
      break;
    case 4:
      v = h - 1 - y;
      break;
    case 5:
      u = y;
      v = x;
      break;
    case 6:
      u = y;
      v = h - 1 - x;
      break;
    case 7:
      u = w - 1 - y;
      v = h - 1 - x;
      break;
    case 8:
      u = w - 1 - y;
      v = x;
      break;
    default:
      break;
  }
  return static_cast<std::size_t>(v) * static_cast<std::size_t>(w) + static_cast<std::size_t>(u);
}

}  // namespace

Canvas fitToCanvas(const SourcePicture& source, int orientation) {
  const bool sideways = orientation >= 5 && orientation <= 8;
  // The result before turning: as wide as the canvas is high when the picture lies on its side.
  const int width = sideways ? CanvasHeight : CanvasWidth;
  const int height = sideways ? CanvasWidth : CanvasHeight;
  const double scale = std::max(static_cast<double>(width) / source.width,
                                static_cast<double>(height) / source.height);
  const std::vector<Taps> columns = axisTaps(source.width, width, scale);
  const std::vector<Taps> rows = axisTaps(source.height, height, scale);

  const std::uint32_t firstColumn = columns.front().first;
  const std::uint32_t lastColumn =
      columns.back().first + static_cast<std::uint32_t>(columns.back().weights.size());
  const std::uint32_t firstRow = rows.front().first;
  const std::uint32_t lastRow =
      rows.back().first + static_cast<std::uint32_t>(rows.back().weights.size());

  // For each source row, the output rows it adds to and with which weight.
  std::vector<std::vector<std::pair<int, float>>> uses(lastRow - firstRow);
  for (int j = 0; j < height; ++j) {
    const Taps& t = rows[static_cast<std::size_t>(j)];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      uses[t.first - firstRow + k].emplace_back(j, t.weights[k]);
    }
  }

  // Columns first: each source row is added into the output rows it belongs to, each held open
  // as a sum over the source's columns until its last source row has come; then that sum is
  // scaled along the row. The adding runs over contiguous floats, the per-pixel taps only over
  // the few output rows, and at most a few rows are open at once.
  const std::size_t lineLength = static_cast<std::size_t>(lastColumn - firstColumn) * 3U;
  std::vector<float> line(source.packedRow ? 0 : lineLength);
  std::vector<std::vector<float>> open(static_cast<std::size_t>(height));
  std::vector<float> result(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            3U);
  for (std::uint32_t y = firstRow; y < lastRow; ++y) {
    const std::uint8_t* packed = nullptr;
    if (source.packedRow) {
      packed = source.packedRow(y) + std::size_t{firstColumn} * 3U;
    } else {
      source.readRow(y, firstColumn, lastColumn, line.data());
    }
    for (const auto& [j, w] : uses[y - firstRow]) {
      std::vector<float>& sum = open[static_cast<std::size_t>(j)];
      if (sum.empty()) sum.assign(lineLength, 0.0F);
      float* __restrict to = sum.data();
      if (packed != nullptr) {
        const std::uint8_t* __restrict from = packed;
        for (std::size_t k = 0; k < lineLength; ++k) to[k] += w * static_cast<float>(from[k]);
      } else {
        const float* __restrict from = line.data();
        for (std::size_t k = 0; k < lineLength; ++k) to[k] += w * from[k];
      }
      const Taps& t = rows[static_cast<std::size_t>(j)];
      if (y + 1 != t.first + t.weights.size()) continue;
      float* out =
          result.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width) * 3U;
      for (int i = 0; i < width; ++i, out += 3) {
        const Taps& c = columns[static_cast<std::size_t>(i)];
        const float* p = sum.data() + static_cast<std::size_t>(c.first - firstColumn) * 3U;
        float r = 0.0F;
        float g = 0.0F;
        float b = 0.0F;
        for (const float cw : c.weights) {
          r += cw * p[0];
          g += cw * p[1];
          b += cw * p[2];
          p += 3;
        }
        out[0] = r;
        out[1] = g;
        out[2] = b;
      }
      std::vector<float>().swap(sum);
    }
  }

  Canvas canvas(static_cast<std::size_t>(CanvasWidth) * CanvasHeight);
  for (int y = 0; y < CanvasHeight; ++y) {
    for (int x = 0; x < CanvasWidth; ++x) {
      const float* p = result.data() + turnedIndex(orientation, x, y, width, height) * 3U;
      canvas[static_cast<std::size_t>(y) * CanvasWidth + static_cast<std::size_t>(x)] = {
          p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
  }
  return canvas;
}

}  // namespace pilework
