// Writes a test picture for the Windows tests of the player's picture, with SDL2_image's own
// writers and the plain forms of tests/picture_fixtures.h:
//   windows_picture_fixture png|jpeg|bmp|tga|tiff WIDTH HEIGHT FILE
// The picture is the gradient of the Linux tests' fixture program: red growing to the right and
// green downwards, blue 0x60.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/picture_fixtures.h"

int main(int argc, char** argv) {
  using namespace pilework::fixtures;
  const std::map<std::string, std::vector<std::uint8_t> (*)(const Pixels&)> writers = {
      {"png", png},
      {"jpeg", jpeg},
      {"bmp", bmp},
      {"tga", [](const Pixels& p) { return tga(p); }},
      {"tiff", tiff}};
  const auto writer = writers.find(argc == 5 ? argv[1] : "");
  if (writer == writers.end()) {
    std::fprintf(stderr,
                 "usage: windows_picture_fixture png|jpeg|bmp|tga|tiff WIDTH HEIGHT FILE\n");
    return 64;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  if (width < 1 || height < 1) return 64;
  const Pixels picture = paint(width, height, [=](int x, int y) {
    const auto red = static_cast<std::uint32_t>(x * 255 / width);
    const auto green = static_cast<std::uint32_t>(y * 255 / height);
    return (red << 16) | (green << 8) | 0x60U;
  });
  const std::vector<std::uint8_t> bytes = writer->second(picture);
  std::FILE* out = std::fopen(argv[4], "wb");
  if (bytes.empty() || out == nullptr) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
