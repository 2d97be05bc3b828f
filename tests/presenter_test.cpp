// The presenter on SDL's dummy driver, which needs no display: which rows a pass copies and which
// areas it pushes, the repaints after exposure, activation and a new surface, and the picture
// scaled area by area in full screen and at whole scales.
#include "platform/window/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "platform/window/field_view.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/window_events.h"
#include "test_support.h"

namespace pilework {
namespace {

constexpr std::uint32_t Sentinel = 0x00123456u;  // never drawn by the tests' frames

// A pushed area as x, y, width and height, which GoogleTest compares and prints.
using Area = std::array<int, 4>;
using Areas = std::vector<Area>;

using test_support::frameBufferPixel;
using test_support::solidImage;

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window.reset(SDL_CreateWindow("presenter", 0, 0, ScreenWidth, ScreenHeight, 0));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    openFrameBuffer();
    ASSERT_TRUE(presenter.attach(window.get()));
  }

  void TearDown() override {
    presenter.detach();
    window.reset();
    closeFrameBuffer();
    SDL_Quit();
  }

  // One pass as the window thread makes it: the copy under the lock, the push after it. Returns
  // the areas pushed.
  Areas pass() {
    Areas pushed;
    {
      const ScreenLockScope scope;
      if (presenter.copyChangedRows()) {
        for (const SDL_Rect& area : presenter.areasToPush()) {
          pushed.push_back({area.x, area.y, area.w, area.h});
        }
      }
    }
    presenter.pushRows();
    return pushed;
  }

  // Hands `type` to the window's event handling, as a pass does.
  void windowEvent(Uint8 type) {
    WindowEvents events(window.get(), presenter, false);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = type;
    event.window.windowID = SDL_GetWindowID(window.get());
    const ScreenLockScope scope;
    events.handle(event);
  }

  SDL_Surface* surface() { return SDL_GetWindowSurface(window.get()); }

  std::uint32_t& surfacePixel(std::int32_t x, std::int32_t y) {
    SDL_Surface* shown = surface();
    auto* row = static_cast<Uint8*>(shown->pixels) + static_cast<std::ptrdiff_t>(y) * shown->pitch;
    return static_cast<std::uint32_t*>(static_cast<void*>(row))[x];
  }

  // The surface as the frame buffer's colour format: red, green and blue.
  std::vector<std::uint32_t> surfaceColours() {
    SDL_Surface* shown = surface();
    std::vector<std::uint32_t> colours;
    for (std::int32_t y = 0; y < shown->h; ++y) {
      for (std::int32_t x = 0; x < shown->w; ++x) colours.push_back(surfacePixel(x, y) & 0xFFFFFFu);
    }
    return colours;
  }

  // The surface that SDL's nearest-pixel scaling makes of the frame buffer: black bars and the
  // picture at its place, as full screen always showed it.
  std::vector<std::uint32_t> blitScaledColours() {
    SDL_Surface* shown = surface();
    using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
    const Surface expected(
        SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, SDL_PIXELFORMAT_XRGB8888),
        SDL_FreeSurface);
    const Surface source(SDL_CreateRGBSurfaceWithFormatFrom(
                             const_cast<std::uint32_t*>(frameBufferPixels()), ScreenWidth,
                             ScreenHeight, 32, ScreenWidth * 4, SDL_PIXELFORMAT_XRGB8888),
                         SDL_FreeSurface);
    EXPECT_EQ(SDL_FillRect(expected.get(), nullptr, 0), 0);
    const FieldView place = fieldView(shown->w, shown->h);
    SDL_Rect area{place.x, place.y, place.width, place.height};
    EXPECT_EQ(SDL_BlitScaled(source.get(), nullptr, expected.get(), &area), 0) << SDL_GetError();
    std::vector<std::uint32_t> colours;
    for (std::int32_t y = 0; y < expected->h; ++y) {
      const auto* row = static_cast<const std::uint32_t*>(static_cast<const void*>(
          static_cast<const Uint8*>(expected->pixels) + std::ptrdiff_t{y} * expected->pitch));
      for (std::int32_t x = 0; x < expected->w; ++x) colours.push_back(row[x] & 0xFFFFFFu);
    }
    return colours;
  }

  // Whether surface row `y` shows frame-buffer row `y`.
  bool rowShown(std::int32_t y) {
    for (std::int32_t x = 0; x < ScreenWidth; ++x) {
      if ((surfacePixel(x, y) & 0xFFFFFFu) != (frameBufferPixel(x, y) & 0xFFFFFFu)) return false;
    }
    return true;
  }

  WindowHandle window;
  Presenter presenter;
};

TEST_F(PresenterTest, OnlyChangedAreasAreCopiedAndPushedAndTheirMarksCleared) {
  ASSERT_EQ(surface()->format->format, SDL_PIXELFORMAT_XRGB8888);
  const Areas whole{{0, 0, ScreenWidth, ScreenHeight}};
  EXPECT_EQ(pass(), whole) << "a new surface is pushed whole";
  EXPECT_EQ(pass(), Areas{}) << "a pass with no change pushes nothing";

  // Two pieces in separate bands, and one band that two pieces share.
  ASSERT_EQ(drawImageKeyed(10, 100, solidImage(30, 10, 0xFFAA0000u)), 0);
  ASSERT_EQ(drawImageKeyed(500, 300, solidImage(40, 20, 0xFF00BB00u)), 0);
  ASSERT_EQ(drawImageKeyed(600, 310, solidImage(40, 20, 0xFF0000CCu)), 0);
  surfacePixel(0, 200) = Sentinel;  // a row that nothing drew into
  surfacePixel(0, 105) = Sentinel;  // a column beside the piece in a row that it drew into
  // Each band as wide as the pieces in it.
  const Areas bands{{10, 100, 30, 10}, {500, 300, 140, 30}};
  EXPECT_EQ(pass(), bands);
  for (std::int32_t y = 0; y < ScreenHeight; ++y) EXPECT_FALSE(rowChanged(y)) << "row " << y;
  EXPECT_TRUE(rowShown(100) && rowShown(109) && rowShown(300) && rowShown(329));
  EXPECT_EQ(surfacePixel(20, 105) & 0xFFFFFFu, 0xAA0000u);
  EXPECT_EQ(surfacePixel(0, 200), Sentinel) << "an unchanged row was copied";
  EXPECT_EQ(surfacePixel(0, 105), Sentinel) << "an unchanged column was copied";
  EXPECT_EQ(pass(), Areas{}) << "marks left after the pass";

  // The victory line touches one text row.
  printLine("HO SNAP");
  EXPECT_EQ(pass(), (Areas{{0, 0, ScreenWidth, 8}}));
  EXPECT_TRUE(rowShown(0) && rowShown(7));
}

TEST_F(PresenterTest, ExposureAndActivationShowEveryRowAgain) {
  const Areas whole{{0, 0, ScreenWidth, ScreenHeight}};
  const Uint8 repaints[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_FOCUS_LOST,
                            SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                            SDL_WINDOWEVENT_RESTORED};
  ASSERT_EQ(drawImageKeyed(10, 100, solidImage(30, 10, 0xFFAA0000u)), 0);
  pass();
  for (const Uint8 type : repaints) {
    surfacePixel(0, 200) = Sentinel;
    surfacePixel(20, 105) = Sentinel;
    windowEvent(type);
    EXPECT_EQ(pass(), whole) << "window event " << int{type};
    EXPECT_TRUE(rowShown(200) && rowShown(105)) << "window event " << int{type};
  }
  // Events that change nothing on screen push nothing.
  windowEvent(SDL_WINDOWEVENT_MOVED);
  EXPECT_EQ(pass(), Areas{});
}

TEST_F(PresenterTest, ANewSurfaceShowsThePictureWholeAndBarsBlack) {
  ASSERT_EQ(drawImageKeyed(200, 100, solidImage(100, 100, 0xFF336699u)), 0);
  pass();
  // Full screen on a 1920 x 1080 desktop: the picture 1440 x 1080 between bars 240 wide.
  SDL_SetWindowSize(window.get(), 1920, 1080);
  windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_EQ(pass(), (Areas{{0, 0, 1920, 1080}}));
  ASSERT_EQ(surface()->w, 1920);
  EXPECT_EQ(pass(), Areas{});
  // The square at (200, 100) to (300, 200) is scaled by 1.8 and moved 240 to the right; the
  // pixels along its edges may go either way.
  for (const auto& [x, y, inside] :
       std::vector<std::tuple<std::int32_t, std::int32_t, bool>>{{240 + 361, 181, true},
                                                                 {240 + 538, 358, true},
                                                                 {240 + 358, 178, false},
                                                                 {240 + 542, 362, false},
                                                                 {0, 500, false},
                                                                 {1919, 500, false}}) {
    EXPECT_EQ((surfacePixel(x, y) & 0xFFFFFFu) == 0x336699u, inside) << x << ", " << y;
  }
  EXPECT_EQ(surfacePixel(10, 10) & 0xFFFFFFu, 0u) << "bar";
  // A change is scaled and pushed where it shows alone, not across the picture's width: the
  // square drawn again covers picture columns and rows 360 to 540 exactly, as each of its edges
  // falls on an edge between enlarged pixels.
  ASSERT_EQ(drawImageKeyed(200, 100, solidImage(100, 100, 0xFF996633u)), 0);
  EXPECT_EQ(pass(), (Areas{{240 + 360, 180, 180, 180}}));
  EXPECT_EQ(surfacePixel(240 + 360, 180) & 0xFFFFFFu, 0x996633u);
  EXPECT_EQ(surfacePixel(240 + 539, 359) & 0xFFFFFFu, 0x996633u);

  // And back at the window's own size, 1:1 again.
  SDL_SetWindowSize(window.get(), ScreenWidth, ScreenHeight);
  windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_EQ(pass(), (Areas{{0, 0, ScreenWidth, ScreenHeight}}));
  for (std::int32_t y = 0; y < ScreenHeight; ++y) ASSERT_TRUE(rowShown(y)) << "row " << y;
}

// Frames that each change a few bands, shown band by band in a scaled surface, end in the very
// picture that scaling the last frame whole gives.
#ifdef NDEBUG
constexpr std::int32_t ScaledFrames = 60;
#else
// Unoptimised and sanitized builds, many times slower, play a third of the frames at each size.
constexpr std::int32_t ScaledFrames = 20;
#endif

TEST_F(PresenterTest, ScaledBandsBuildThePictureThatScalingWholeGives) {
  struct Size {
    std::int32_t width, height;
  };
  // Wider and taller than the picture's shape, 4:3 itself, one column of bar, whole scales
  // (1600 x 1200 and 2400 x 1800 screens), shrunk, and shrunk to a picture 0 rows high.
  for (const Size size :
       {Size{1920, 1080}, Size{1280, 1024}, Size{1280, 800}, Size{1366, 1024}, Size{1024, 768},
        Size{802, 600}, Size{1600, 1200}, Size{2400, 1800}, Size{640, 360}, Size{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    SDL_SetWindowSize(window.get(), size.width, size.height);
    windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    clearScreen(0xFFFF0000u);
    pass();
    ASSERT_EQ(surface()->w, size.width);
    std::mt19937 random(7);
    std::vector<const Image*> images;
    for (std::int32_t i = 0; i < 12; ++i) {
      const std::int32_t width = std::uniform_int_distribution<std::int32_t>(1, 90)(random);
      const std::int32_t height = std::uniform_int_distribution<std::int32_t>(1, 90)(random);
      images.push_back(solidImage(width, height, static_cast<std::uint32_t>(random())));
    }
    for (std::int32_t frame = 0; frame < ScaledFrames; ++frame) {
      for (std::int32_t piece = 0; piece < 3; ++piece) {
        const auto x = static_cast<float>(std::uniform_int_distribution<>(-50, 820)(random));
        const auto y = static_cast<float>(std::uniform_int_distribution<>(-50, 620)(random));
        const Image* image = images[random() % images.size()];
        ASSERT_EQ(drawImageKeyed(x, y, image), 0);
      }
      if (frame % 20 == 0) printLine("HO SNAP YOU WON IN 60 FRAMES!!!");
      pass();
    }
    const std::vector<std::uint32_t> banded = surfaceColours();
    presenter.repaintAll();
    pass();
    EXPECT_TRUE(banded == surfaceColours());
    // At a whole scale sharp scaling is nearest-pixel scaling.
    const FieldView place = fieldView(size.width, size.height);
    if (place.width % ScreenWidth == 0 && place.height % ScreenHeight == 0) {
      EXPECT_TRUE(banded == blitScaledColours()) << "not the pixels SDL's own scaling gives";
    }
  }
}

}  // namespace
}  // namespace pilework
