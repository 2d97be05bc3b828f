// Off-screen pictures: their pixels, the opaque runs of every row kept in step with them, the
// generations that name their pixels, and the table of the images that createImage makes.
#include "platform/screen/image.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/screen/screen.h"

namespace pilework {

namespace {

// The largest image, in pixels, that createImage makes: far beyond any picture of the game, and
// small enough that the pixel count and the byte count stay in range.
constexpr std::int64_t MaxImagePixels = std::int64_t{1} << 26;

// The last generation handed out. 64 bits do not wrap in any run: one a nanosecond would take
// five centuries.
std::atomic<std::uint64_t> lastGeneration{0};

std::uint64_t newGeneration() { return lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }

// The opaque runs of a row of `width` pixels whose column c holds pixelAt(c).
template <typename PixelAt>
std::vector<OpaqueSpan> opaqueRunsOf(std::uint32_t width, PixelAt pixelAt) {
  std::vector<OpaqueSpan> runs;
  for (std::uint32_t column = 0; column < width;) {
    while (column < width && isKeyColoured(pixelAt(column))) ++column;
    const std::uint32_t begin = column;
    while (column < width && !isKeyColoured(pixelAt(column))) ++column;
    if (begin < column) runs.push_back({begin, column});
  }
  return runs;
}

// Every image made, owned by the layer until the process ends. The table itself is never
// destroyed, so no exit path can free an image that another thread still draws.
std::mutex imageTableMutex;
std::vector<std::unique_ptr<Image>>& imageTable() {
  static auto* table = new std::vector<std::unique_ptr<Image>>;
  return *table;
}

}  // namespace

Image::Image(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t fill,
             std::int32_t imageDepth)
    : width(imageWidth),
      height(imageHeight),
      depth(imageDepth),
      pixels_(std::size_t{width} * height, fill),
      runs_(height),
      generation_(newGeneration()) {
  if (isKeyColoured(fill) || width == 0) return;
  for (std::vector<OpaqueSpan>& runs : runs_) runs.assign(1, {0, width});
}

bool Image::writeRow(std::uint32_t row, std::span<const std::uint32_t> pixels) {
  const std::size_t count = std::min<std::size_t>(pixels.size(), width);
  std::uint32_t* const target = pixels_.data() + std::size_t{row} * width;
  // The runs of the row as it will be, found before anything changes.
  std::vector<OpaqueSpan> runs;
  try {
    runs = opaqueRunsOf(width, [&](std::uint32_t column) {
      return column < count ? pixels[column] : target[column];
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy_n(pixels.begin(), count, target);
  runs_[row] = std::move(runs);
  generation_ = newGeneration();
  return true;
}

Image* createImage(std::int32_t width, std::int32_t height, std::uint32_t fill, std::int32_t depth,
                   std::uint32_t flags) {
  if (!screenIsOpen() || width < 1 || height < 1) return nullptr;
  if (std::int64_t{width} * std::int64_t{height} > MaxImagePixels) return nullptr;

  // Without memory there is no image; the failure must not leave as an exception.
  try {
    const std::uint32_t colour = (flags & KeyColourFill) != 0 ? 0xFF000000u | KeyColour : fill;
    auto image = std::make_unique<Image>(static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height), colour,
                                         depth == 0 ? ScreenDepth : depth);
    const std::lock_guard guard(imageTableMutex);
    imageTable().push_back(std::move(image));
    return imageTable().back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace pilework
