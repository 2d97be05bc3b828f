// Writes a test picture for the command's tests, which have no encoders of their own:
//   picture_fixture FORMAT WIDTH HEIGHT FILE
// FORMAT is png, jpeg, cmyk-jpeg, webp, gif, bmp, tiff, tga or tga-rle. The picture is a smooth
// gradient, red growing to the right and green downwards, blue 0x60; a GIF, of four colours at
// most, has the gradient's four quadrants' colours instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/picture_encoders.h"
#include "tests/picture_fixtures.h"

namespace {

using namespace pilework::fixtures;

std::vector<std::uint8_t> encoded(const std::string& format, const Pixels& picture) {
  if (format == "png") return png(picture);
  if (format == "jpeg") return jpeg(picture);
  if (format == "cmyk-jpeg") return inkJpeg(picture, false);
  if (format == "webp") return webp(picture);
  if (format == "bmp") return bmp(picture);
  if (format == "tiff") return tiff(picture);
  if (format == "tga") return tga(picture);
  if (format == "tga-rle") return tga(picture, true);
  if (format == "gif") {
    const int w = picture.width;
    const int h = picture.height;
    return gif(paint(w, h, [&](int x, int y) {
      return picture.at(x < w / 2 ? w / 4 : 3 * w / 4, y < h / 2 ? h / 4 : 3 * h / 4);
    }));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc == 5 ? std::atoi(argv[2]) : 0;
  const int height = argc == 5 ? std::atoi(argv[3]) : 0;
  if (width < 1 || height < 1) {
    std::fprintf(stderr, "usage: picture_fixture FORMAT WIDTH HEIGHT FILE\n");
    return 64;
  }
  const Pixels picture = paint(width, height, [=](int x, int y) {
    const auto red = static_cast<std::uint32_t>(x * 255 / width);
    const auto green = static_cast<std::uint32_t>(y * 255 / height);
    return (red << 16) | (green << 8) | 0x60U;
  });
  const std::vector<std::uint8_t> bytes = encoded(argv[1], picture);
  if (bytes.empty()) {
    std::fprintf(stderr, "picture_fixture: cannot write %s\n", argv[1]);
    return 64;
  }
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
