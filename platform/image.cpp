// Off-screen pictures and their opaque runs.
//
// The keyed copy never tests a pixel against the key colour while it draws: every image carries,
// per row, the runs of pixels that are not key-coloured, and the copy moves only those.
#include "platform/image.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/frame_buffer.h"

namespace pilework {

namespace {

// The largest image, in pixels, that createImage makes: far beyond any picture of the game, and
// small enough that the pixel count, the byte count and every span offset stay in range.
constexpr std::int64_t MaxImagePixels = std::int64_t{1} << 26;

// Every image made, owned by the layer until the process ends. The table itself is never
// destroyed, so no exit path can free an image that another thread still draws.
std::mutex imageTableMutex;
std::vector<std::unique_ptr<Image>>& imageTable() {
  static auto* table = new std::vector<std::unique_ptr<Image>>;
  return *table;
}

}  // namespace

Image* createImage(std::int32_t width, std::int32_t height, std::uint32_t fill, std::int32_t depth,
                   std::uint32_t flags) {
  if (!screenIsOpen() || width < 1 || height < 1) return nullptr;
  const std::int64_t pixelCount = std::int64_t{width} * std::int64_t{height};
  if (pixelCount > MaxImagePixels) return nullptr;

  // Without memory there is no image; the failure must not leave as an exception.
  try {
    auto image = std::make_unique<Image>();
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->depth = depth == 0 ? ScreenDepth : depth;
    const std::uint32_t colour = (flags & KeyColourFill) != 0 ? 0xFF000000u | KeyColour : fill;
    image->pixels.assign(static_cast<std::size_t>(pixelCount), colour);
    rebuildOpaqueSpans(*image);
    const std::lock_guard guard(imageTableMutex);
    imageTable().push_back(std::move(image));
    return imageTable().back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void rebuildOpaqueSpans(Image& image) {
  image.spans.clear();
  image.rowSpans.clear();
  image.runStream.clear();
  image.rowStreamStart.clear();
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  // Pixels that do not match the size describe no picture, and the keyed copy refuses them.
  if (image.pixels.size() != width * height) return;
  try {
    image.rowSpans.reserve(height + 1);
    image.rowStreamStart.reserve(height + 1);
    for (std::size_t row = 0; row < height; ++row) {
      image.rowSpans.push_back(static_cast<std::uint32_t>(image.spans.size()));
      image.rowStreamStart.push_back(static_cast<std::uint32_t>(image.runStream.size()));
      const std::uint32_t* pixel = image.pixels.data() + row * width;
      std::size_t column = 0;
      while (column < width) {
        while (column < width && isKeyColoured(pixel[column])) ++column;
        const std::size_t begin = column;
        while (column < width && !isKeyColoured(pixel[column])) ++column;
        if (begin == column) continue;
        image.spans.push_back(
            {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(column)});
        image.runStream.push_back(static_cast<std::uint32_t>(begin));
        image.runStream.push_back(static_cast<std::uint32_t>(column - begin));
        // Drawn pixels lose their alpha byte; doing it here leaves the copy a plain copy.
        for (std::size_t i = begin; i < column; ++i) {
          image.runStream.push_back(pixel[i] & 0x00FFFFFFu);
        }
      }
    }
    image.rowSpans.push_back(static_cast<std::uint32_t>(image.spans.size()));
    image.rowStreamStart.push_back(static_cast<std::uint32_t>(image.runStream.size()));
  } catch (const std::bad_alloc&) {
    // Without the runs the keyed copy tests every pixel instead: slower, the same picture.
    image.spans.clear();
    image.rowSpans.clear();
    image.runStream.clear();
    image.rowStreamStart.clear();
  }
}

}  // namespace pilework
