// The BMP decoder's fuzz entry point: any bytes, decoded into an image of the bottom-left piece's
// size and into a tiny one, so that both small and large claimed sizes meet the cropping. Beyond
// what the sanitizers watch (no read or write out of bounds, no undefined behaviour), the decoder
// must answer 0 or 3 and leave every row's opaque runs in step with its pixels.
//
// Each input starts from an all-key-coloured picture, as a fresh image would be. The two pictures
// are made once and kept: after an input that changed one, its rows are written back to the key
// colour, and one that an input left alone is used as it is. A new image for every input cost more
// time than the decoding, and kept the sanitizer's store of freed memory full of old pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "game/piece_kinds.h"
#include "platform/screen/bmp.h"
#include "platform/screen/image.h"

namespace {

constexpr std::uint32_t Key = 0xFF000000u | pilework::KeyColour;

// Aborts unless every row's opaque runs describe its pixels: left to right, none empty, inside
// the row, and covering exactly the pixels that are not key-coloured.
void checkRuns(const pilework::Image& image) {
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const std::uint32_t* const pixels = image.rowPixels(row).data();
    std::uint32_t column = 0;
    for (const pilework::OpaqueSpan& run : image.opaqueRuns(row)) {
      if (run.begin < column || run.begin >= run.end || run.end > image.width) std::abort();
      for (; column < run.begin; ++column) {
        if (!pilework::isKeyColoured(pixels[column])) std::abort();
      }
      for (; column < run.end; ++column) {
        if (pilework::isKeyColoured(pixels[column])) std::abort();
      }
    }
    for (; column < image.width; ++column) {
      if (!pilework::isKeyColoured(pixels[column])) std::abort();
    }
  }
}

// A picture of one size that every input is decoded into, key-coloured whenever one begins.
class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height) : keyRow_(width, Key) {
    image_.emplace(width, height, Key);
    blank_ = image_->generation();
  }

  void decode(std::span<const std::uint8_t> bytes) {
    const std::int32_t result = pilework::decodeBmp(bytes, *image_);
    if (result != 0 && result != 3) std::abort();
    // Only writeRow changes pixels, and every write gives a new generation: an image whose
    // generation is the blank one holds the fill and the runs it was made with.
    if (image_->generation() == blank_) return;
    checkRuns(*image_);
    blank();
  }

 private:
  void blank() {
    for (std::uint32_t row = 0; row < image_->height; ++row) {
      if (!image_->writeRow(row, keyRow_)) {
        // Without memory for a row's runs, a new picture.
        image_.emplace(image_->width, image_->height, Key);
        break;
      }
    }
    blank_ = image_->generation();
  }

  std::vector<std::uint32_t> keyRow_;     // one row of the key colour
  std::optional<pilework::Image> image_;  // the picture, never empty after the constructor
  std::uint64_t blank_ = 0;               // its generation while it is all key-coloured
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Canvas bottomLeft(
      static_cast<std::uint32_t>(pilework::pieceImageFile(pilework::BottomLeft).width),
      static_cast<std::uint32_t>(pilework::pieceImageFile(pilework::BottomLeft).height));
  static Canvas tiny(3, 2);
  const std::span<const std::uint8_t> bytes(data, size);
  bottomLeft.decode(bytes);
  tiny.decode(bytes);
  return 0;
}
