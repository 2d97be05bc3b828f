// The BMP decoder's fuzz entry point: any bytes, decoded into an image of the bottom-left piece's
// size and into a tiny one, so that both small and large claimed sizes meet the cropping. Beyond
// what the sanitizers watch (no read or write out of bounds, no undefined behaviour), the decoder
// must answer 0 or 3 and leave every row's opaque runs in step with its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/piece_kinds.h"
#include "platform/screen/bmp.h"
#include "platform/screen/image.h"

namespace {

void decodeInto(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height) {
  pilework::Image image(width, height, 0xFF000000u | pilework::KeyColour);
  const std::int32_t result = pilework::decodeBmp(bytes, image);
  if (result != 0 && result != 3) std::abort();
  // Every row's opaque runs must describe its pixels.
  for (std::uint32_t row = 0; row < height; ++row) {
    const auto pixels = image.rowPixels(row);
    std::uint32_t column = 0;
    for (const pilework::OpaqueSpan& run : image.opaqueRuns(row)) {
      if (run.begin < column || run.begin >= run.end || run.end > width) std::abort();
      for (; column < run.begin; ++column) {
        if (!pilework::isKeyColoured(pixels[column])) std::abort();
      }
      for (; column < run.end; ++column) {
        if (pilework::isKeyColoured(pixels[column])) std::abort();
      }
    }
    for (; column < width; ++column) {
      if (!pilework::isKeyColoured(pixels[column])) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const pilework::PieceImageFile& bottomLeft = pilework::pieceImageFile(pilework::BottomLeft);
  decodeInto(bytes, static_cast<std::uint32_t>(bottomLeft.width),
             static_cast<std::uint32_t>(bottomLeft.height));
  decodeInto(bytes, 3, 2);
  return 0;
}
