// The fit. Along one axis of n source pixels, scaled by s to m output pixels centred on the
// source, output pixel i covers the source from c + i / s to c + (i + 1) / s, where
// c = (n - m / s) / 2. Shrinking (s < 1) weights each source pixel by the length of it that the
// interval covers; enlarging takes the source point under the output pixel's centre and weights
// its two neighbours linearly, the edge pixel standing in beyond the edge.
#include "picture/fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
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

// On x86-64 Linux the scaling is built for AVX2 as well as for the baseline, and the loader picks
// the one the processor runs: eight floats an instruction instead of four. Both add and multiply
// the same floats in the same order, without fused multiply-add, so both give the same bits.
// ThreadSanitizer's builds have the baseline alone: the loader makes its choice before that
// sanitizer has started, and the instrumented choosing crashes.
#if defined(__SANITIZE_THREAD__)
#define PILEWORK_FIT_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PILEWORK_FIT_UNDER_TSAN 1
#endif
#endif
#if defined(__x86_64__) && defined(__linux__) && !defined(PILEWORK_FIT_UNDER_TSAN)
#define PILEWORK_FIT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PILEWORK_FIT_CLONES
#endif

// The scaling of one picture: the taps along both axes of the unturned result.
struct Plan {
  int width = 0;  // of the unturned result
  int height = 0;
  std::vector<Taps> columns;
  std::vector<Taps> rows;
  std::uint32_t firstColumn = 0;  // the source columns that any output pixel takes
  std::uint32_t lastColumn = 0;
};

// The first source row after the last one that output row j takes.
std::uint32_t endOfRow(const Taps& t) {
  return t.first + static_cast<std::uint32_t>(t.weights.size());
}

// Fills the output rows firstOut to lastOut - 1 of `result` (width x height pixels, three floats
// each). Columns first: each source row is added into the output rows it belongs to, each held
// open as a sum over the source's columns until its last source row has come; then that sum is
// scaled along the row. The adding runs over contiguous floats, the per-pixel taps only over the
// few output rows, and at most a few rows are open at once. Every output row adds its source rows
// in order from the top, whichever rows the call is given, so the result does not depend on how
// the rows are shared out.
PILEWORK_FIT_CLONES void scaleRows(const SourcePicture& source, const Plan& plan, int firstOut,
                                   int lastOut, float* result) {
  const auto band = static_cast<std::size_t>(lastOut - firstOut);
  std::uint32_t firstRow = UINT32_MAX;
  std::uint32_t lastRow = 0;
  for (int j = firstOut; j < lastOut; ++j) {
    firstRow = std::min(firstRow, plan.rows[static_cast<std::size_t>(j)].first);
    lastRow = std::max(lastRow, endOfRow(plan.rows[static_cast<std::size_t>(j)]));
  }

  // For each source row, the output rows of the band it adds to and with which weight, in the
  // order of the output rows.
  std::vector<std::vector<std::pair<int, float>>> uses(lastRow - firstRow);
  for (int j = firstOut; j < lastOut; ++j) {
    const Taps& t = plan.rows[static_cast<std::size_t>(j)];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      uses[t.first - firstRow + k].emplace_back(j, t.weights[k]);
    }
  }

  const std::size_t lineLength = static_cast<std::size_t>(plan.lastColumn - plan.firstColumn) * 3U;
  std::vector<float> line(source.packedRow ? 0 : lineLength);
  // The open sums, and the buffers of finished ones for the next rows to take: each is filled
  // by its row's first source row, never cleared.
  std::vector<std::unique_ptr<float[]>> open(band);
  std::vector<std::unique_ptr<float[]>> spare;
  for (std::uint32_t y = firstRow; y < lastRow; ++y) {
    const std::uint8_t* packed = nullptr;
    if (source.packedRow) {
      packed = source.packedRow(y) + std::size_t{plan.firstColumn} * 3U;
    } else {
      source.readRow(y, plan.firstColumn, plan.lastColumn, line.data());
    }
    for (const auto& [j, w] : uses[y - firstRow]) {
      std::unique_ptr<float[]>& sum = open[static_cast<std::size_t>(j - firstOut)];
      // A row's first source row starts its sum: w * v is what 0 + w * v gives, to the bit,
      // since no term is negative.
      const bool first = !sum;
      if (first && !spare.empty()) {
        sum = std::move(spare.back());
        spare.pop_back();
      } else if (first) {
#if __cpp_lib_smart_ptr_for_overwrite
        sum = std::make_unique_for_overwrite<float[]>(lineLength);
#else
        // The browser build's C++ library lacks it; the sums are written before they are read.
        sum.reset(new float[lineLength]);  // NOLINT(cppcoreguidelines-owning-memory)
#endif
      }
      float* __restrict to = sum.get();
      if (packed != nullptr) {
        const std::uint8_t* __restrict from = packed;
        if (first) {
          for (std::size_t k = 0; k < lineLength; ++k) to[k] = w * static_cast<float>(from[k]);
        } else {
          for (std::size_t k = 0; k < lineLength; ++k) to[k] += w * static_cast<float>(from[k]);
        }
      } else {
        const float* __restrict from = line.data();
        if (first) {
          for (std::size_t k = 0; k < lineLength; ++k) to[k] = w * from[k];
        } else {
          for (std::size_t k = 0; k < lineLength; ++k) to[k] += w * from[k];
        }
      }
      if (y + 1 != endOfRow(plan.rows[static_cast<std::size_t>(j)])) continue;
      float* out = result + static_cast<std::size_t>(j) * static_cast<std::size_t>(plan.width) * 3U;
      for (int i = 0; i < plan.width; ++i, out += 3) {
        const Taps& c = plan.columns[static_cast<std::size_t>(i)];
        const float* p = sum.get() + static_cast<std::size_t>(c.first - plan.firstColumn) * 3U;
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
      spare.push_back(std::move(sum));
    }
  }
}

// How many threads share the scaling: one for a small picture, where starting threads would cost
// more than they save, and up to four for a photo.
int scalingThreads(const SourcePicture& source) {
  constexpr std::uint64_t PixelsForAThread = std::uint64_t{1} << 20;
  constexpr unsigned MostThreads = 4;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // A page of one thread: none can be started, and the failure to start one would abort.
  return 1;
#endif
  const std::uint64_t pixels = std::uint64_t{source.width} * source.height;
  const unsigned available = std::max(1U, std::thread::hardware_concurrency());
  const std::uint64_t wanted = std::max<std::uint64_t>(1, pixels / PixelsForAThread);
  return static_cast<int>(std::min<std::uint64_t>({wanted, available, MostThreads}));
}

}  // namespace

Canvas fitToCanvas(const SourcePicture& source, int orientation) {
  const bool sideways = orientation >= 5 && orientation <= 8;
  Plan plan;
  // The result before turning: as wide as the canvas is high when the picture lies on its side.
  plan.width = sideways ? CanvasHeight : CanvasWidth;
  plan.height = sideways ? CanvasWidth : CanvasHeight;
  const double scale = std::max(static_cast<double>(plan.width) / source.width,
                                static_cast<double>(plan.height) / source.height);
  plan.columns = axisTaps(source.width, plan.width, scale);
  plan.rows = axisTaps(source.height, plan.height, scale);
  plan.firstColumn = plan.columns.front().first;
  plan.lastColumn = endOfRow(plan.columns.back());
  const int width = plan.width;
  const int height = plan.height;

  // The output rows in bands, one to a thread; the calling thread takes the first. Each thread
  // writes its own rows of the result only.
  std::vector<float> result(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            3U);
  const int bands = scalingThreads(source);
  const auto bandStart = [&](int b) { return height * b / bands; };
  std::vector<std::thread> helpers;
  for (int b = 1; b < bands; ++b) {
    try {
      helpers.emplace_back(scaleRows, std::cref(source), std::cref(plan), bandStart(b),
                           bandStart(b + 1), result.data());
    } catch (const std::system_error&) {
      // No thread to be had: the band is scaled here.
      scaleRows(source, plan, bandStart(b), bandStart(b + 1), result.data());
    }
  }
  scaleRows(source, plan, 0, bandStart(1), result.data());
  for (std::thread& helper : helpers) helper.join();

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
