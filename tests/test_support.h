// What several of the C++ tests share: the small random generator the long differential tests
// draw their scenes from, the frame buffer read one pixel at a time, and a picture of one colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"

namespace pilework::test_support {

// A splitmix64 sequence from a fixed seed, so that every run plays the same scenes; cheap enough
// that a million scenes take a fraction of a second.
class TestRandom {
 public:
  explicit constexpr TestRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // 0 to n - 1; n is at least 1.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // 0 up to, but not including, 1, in steps of 2^-53.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // True `percent` times in a hundred (a fraction of a percent too).
  bool chance(double percent) { return unit() * 100.0 < percent; }

 private:
  std::uint64_t state_;
};

// The frame buffer's pixel at (x, y) of the screen.
inline std::uint32_t frameBufferPixel(std::int32_t x, std::int32_t y) {
  return frameBufferPixels()[static_cast<std::size_t>(y) * ScreenWidth +
                             static_cast<std::size_t>(x)];
}

// A picture of `colour` all over: createImage without the key-colour flag fills it so. It lives
// as long as the screen's pictures do.
inline Image* solidImage(std::int32_t width, std::int32_t height, std::uint32_t colour) {
  return createImage(width, height, colour, 0, 0);
}

}  // namespace pilework::test_support
