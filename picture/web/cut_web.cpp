// The player's own picture in the browser: the page decodes the file with the browser's own
// decoder, turned upright by its EXIF orientation, and hands the pixels here; the same fit and
// cut as the desktop's picture tool make the four pieces, which go back to the page as the BMP
// files the game then loads. Nothing leaves the player's computer.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/piece_kinds.h"
#include "picture/cut.h"
#include "picture/fit.h"

// clang-format off
EM_JS(void, pileworkKeepFile, (const char* name, const std::uint8_t* bytes, int size), {
  Module.pileworkFiles = Module.pileworkFiles || {};
  Module.pileworkFiles[UTF8ToString(name)] = HEAPU8.slice(bytes, bytes + size);
});
// clang-format on

// Cuts a picture of `width` x `height` pixels, four bytes each (red, green, blue, opacity, top
// row first, already upright), into the four piece files, which the page keeps by name for the
// game. Returns 0, or 1 for a picture with no pixels.
extern "C" EMSCRIPTEN_KEEPALIVE int pileworkCutPicture(const std::uint8_t* rgba, int width,
                                                       int height) {
  using namespace pilework;
  if (width <= 0 || height <= 0) return 1;
  SourcePicture source;
  source.width = static_cast<std::uint32_t>(width);
  source.height = static_cast<std::uint32_t>(height);
  // Laid over black, as the desktop's decoder gives it.
  source.readRow = [rgba, width](std::uint32_t y, std::uint32_t first, std::uint32_t last,
                                 float* out) {
    const std::uint8_t* p =
        rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + first) * 4U;
    for (std::uint32_t x = first; x < last; ++x, p += 4, out += 3) {
      const float opacity = static_cast<float>(p[3]) / 255.0F;
      out[0] = p[0] * opacity;
      out[1] = p[1] * opacity;
      out[2] = p[2] * opacity;
    }
  };
  const std::array<PiecePicture, KindCount> pieces = cutPieces(fitToCanvas(source, 1));
  for (std::size_t kind = 0; kind < KindCount; ++kind) {
    const std::vector<std::uint8_t> file = pieceBmp(pieces[kind]);
    pileworkKeepFile(PieceRects[kind].file, file.data(), static_cast<int>(file.size()));
  }
  return 0;
}
