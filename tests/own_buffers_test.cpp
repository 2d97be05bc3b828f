// The presenter with buffers of its own that a compositor holds and releases (on Wayland, our
// wl_shm buffers), with the test playing the compositor: which buffer a frame goes into while the
// compositor holds one, what each frame names as changed, frames that come before the last one
// was shown, and, frame after frame of random drawing, every buffer shown equal to the frame
// buffer (at scale 2, its exact 2 x 2 blocks), with every pixel that differs from the buffer shown
// before inside the areas named.
#include "platform/window/own_buffers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "platform/window/buffer_book.h"
#include "platform/window/presenter.h"
#include "platform/window/sdl_handles.h"

namespace pilework {
namespace {

using Area = std::array<int, 4>;  // x, y, width, height
using Areas = std::vector<Area>;

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

std::uint32_t pixelOf(const SDL_Surface* surface, std::int32_t x, std::int32_t y) {
  const auto* row = static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t{y} * surface->pitch;
  return static_cast<const std::uint32_t*>(static_cast<const void*>(row))[x] & 0xFFFFFFu;
}

// The compositor's side, in memory: buffers of the window's size times `scale`, a frame pending
// from each push until the test shows it, and each buffer held from its push until the test
// releases it. It hands out buffers as our Wayland buffers do: none while a frame is pending, else
// the one the book chooses, made black when it is new.
class TestCompositor final : public OwnBuffers {
 public:
  explicit TestCompositor(std::int32_t pixelsPerUnit) : scale(pixelsPerUnit) {}

  bool open(SDL_Window* window) override {
    opened = true;
    return resize(window);
  }
  void close() override {
    opened = false;
    buffers.clear();
    bookkeeping.reset();
  }
  bool isOpen() const override { return opened; }
  bool fits(SDL_Window* /*window*/) const override { return true; }
  bool resize(SDL_Window* /*window*/) override {
    buffers.clear();
    bookkeeping.reset();
    return true;
  }
  std::int32_t width() const override { return ScreenWidth * scale; }
  std::int32_t height() const override { return ScreenHeight * scale; }
  bool dispatch() override { return true; }
  bool eventsWaiting() const override { return false; }

  SDL_Surface* takeBuffer() override {
    taken = -1;
    if (framePending) return nullptr;
    const std::int32_t next = bookkeeping.nextBuffer();
    if (next < 0) return nullptr;
    if (next == bookkeeping.count()) {
      buffers.emplace_back(
          SDL_CreateRGBSurfaceWithFormat(0, width(), height(), 32, SDL_PIXELFORMAT_XRGB8888));
      if (buffers.back() == nullptr || SDL_FillRect(buffers.back().get(), nullptr, 0) != 0) {
        return nullptr;
      }
      bookkeeping.added();
    }
    taken = next;
    return buffers[static_cast<std::size_t>(next)].get();
  }
  std::int32_t takenBuffer() const override { return taken; }
  BufferBook& book() override { return bookkeeping; }

  bool push(const std::vector<SDL_Rect>& areas) override {
    if (taken < 0) return false;
    named.clear();
    for (const SDL_Rect& area : areas) named.push_back({area.x, area.y, area.w, area.h});
    shown = taken;
    bookkeeping.noteAttached(taken);
    framePending = true;
    taken = -1;
    return true;
  }

  // What the compositor does: shows the pending frame, lets go of a buffer.
  void showFrame() { framePending = false; }
  void release(std::int32_t buffer) { bookkeeping.noteReleased(buffer); }

  const SDL_Surface* buffer(std::int32_t index) const {
    return buffers[static_cast<std::size_t>(index)].get();
  }

  std::int32_t scale;
  std::int32_t shown = -1;  // the buffer of the latest push
  Areas named;              // the areas the latest push named

 private:
  bool opened = false;
  bool framePending = false;
  BufferBook bookkeeping;
  std::vector<SurfaceHandle> buffers;
  std::int32_t taken = -1;
};

// A solid image: createImage without the key-colour flag fills it with `colour`.
const Image* solidImage(std::int32_t width, std::int32_t height, std::uint32_t colour) {
  return createImage(width, height, colour, 0, 0);
}

class OwnBuffersTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window.reset(SDL_CreateWindow("own buffers", 0, 0, ScreenWidth, ScreenHeight, 0));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    openFrameBuffer();
    ASSERT_TRUE(presenter.attach(window.get(), compositor));
  }

  void TearDown() override {
    presenter.detach();
    window.reset();
    closeFrameBuffer();
    SDL_Quit();
  }

  // One pass: the copy under the lock, the push after it. Whether something was pushed.
  bool pass() {
    bool copied = false;
    {
      const ScreenLockScope scope;
      copied = presenter.copyChangedRows();
    }
    presenter.pushRows();
    return copied;
  }

  // The first place where `buffer` differs from the frame buffer shown at the compositor's
  // scale, or "" when it shows it exactly. Its pixels must be opaque: a compositor may keep the
  // top byte of an XRGB buffer in its output, and drawing clears the frame buffer's alpha byte.
  std::string differenceFromFrame(std::int32_t buffer) const {
    const SDL_Surface* shown = compositor.buffer(buffer);
    const std::int32_t scale = compositor.scale;
    for (std::int32_t y = 0; y < shown->h; ++y) {
      for (std::int32_t x = 0; x < shown->w; ++x) {
        const std::uint32_t wanted =
            frameBufferPixels()[static_cast<std::size_t>(y / scale) * ScreenWidth +
                                static_cast<std::size_t>(x / scale)] |
            0xFF000000u;
        const auto* row =
            static_cast<const Uint8*>(shown->pixels) + std::ptrdiff_t{y} * shown->pitch;
        if (static_cast<const std::uint32_t*>(static_cast<const void*>(row))[x] != wanted) {
          return "buffer " + std::to_string(buffer) + " at " + std::to_string(x) + ", " +
                 std::to_string(y);
        }
      }
    }
    return "";
  }

  TestCompositor compositor{GetParam()};
  WindowHandle window;
  Presenter presenter;
};

TEST_P(OwnBuffersTest, AFrameGoesIntoAFreeBufferWithWhatItMissedAndNamesOnlyItsOwnChanges) {
  const std::int32_t k = GetParam();
  ASSERT_TRUE(pass());
  EXPECT_EQ(compositor.shown, 0);
  EXPECT_EQ(compositor.named, (Areas{{0, 0, ScreenWidth * k, ScreenHeight * k}}));
  compositor.showFrame();

  // The compositor holds buffer 0: a second buffer is made for the next frame.
  ASSERT_EQ(drawImageKeyed(10, 20, solidImage(30, 40, 0xFFAA0000u)), 0);
  ASSERT_TRUE(pass());
  EXPECT_EQ(compositor.shown, 1);
  EXPECT_EQ(compositor.named, (Areas{{10 * k, 20 * k, 30 * k, 40 * k}}));
  EXPECT_EQ(differenceFromFrame(1), "");

  // Two frames before that one was shown: nothing is written, and once it is, the newest frame
  // goes into buffer 0, which the compositor released meanwhile. Buffer 0 takes the piece of the
  // frame it missed as well, but only the two new pieces are named.
  ASSERT_EQ(drawImageKeyed(200, 300, solidImage(50, 10, 0xFF00BB00u)), 0);
  EXPECT_FALSE(pass());
  ASSERT_EQ(drawImageKeyed(400, 100, solidImage(20, 20, 0xFF0000CCu)), 0);
  EXPECT_FALSE(pass());
  compositor.showFrame();
  compositor.release(0);
  ASSERT_TRUE(pass());
  EXPECT_EQ(compositor.shown, 0);
  EXPECT_EQ(compositor.named,
            (Areas{{400 * k, 100 * k, 20 * k, 20 * k}, {200 * k, 300 * k, 50 * k, 10 * k}}));
  EXPECT_EQ(differenceFromFrame(0), "");

  // The compositor keeps buffer 1 too: a third is made, black, and written whole.
  compositor.showFrame();
  ASSERT_EQ(drawImageKeyed(600, 500, solidImage(8, 8, 0xFF123456u)), 0);
  ASSERT_TRUE(pass());
  EXPECT_EQ(compositor.shown, 2);
  EXPECT_EQ(compositor.named, (Areas{{600 * k, 500 * k, 8 * k, 8 * k}}));
  EXPECT_EQ(differenceFromFrame(2), "");

  // All three held: the frame waits for a release, then goes into the buffer released.
  compositor.showFrame();
  ASSERT_EQ(drawImageKeyed(700, 10, solidImage(16, 4, 0xFF654321u)), 0);
  EXPECT_FALSE(pass());
  compositor.release(1);
  ASSERT_TRUE(pass());
  EXPECT_EQ(compositor.shown, 1);
  EXPECT_EQ(compositor.named, (Areas{{700 * k, 10 * k, 16 * k, 4 * k}}));
  EXPECT_EQ(differenceFromFrame(1), "");
}

#ifdef NDEBUG
constexpr std::int32_t RandomFrames = 300;
#else
// Unoptimised and sanitized builds, many times slower, play a fifth of the frames.
constexpr std::int32_t RandomFrames = 60;
#endif

TEST_P(OwnBuffersTest, EveryBufferShownEqualsTheFrameAndDiffersOnlyWhereNamed) {
  std::mt19937 random(11);
  std::vector<const Image*> images;
  for (std::int32_t i = 0; i < 8; ++i) {
    const std::int32_t width = std::uniform_int_distribution<std::int32_t>(1, 120)(random);
    const std::int32_t height = std::uniform_int_distribution<std::int32_t>(1, 120)(random);
    images.push_back(solidImage(width, height, static_cast<std::uint32_t>(random())));
  }
  ASSERT_TRUE(pass());
  // What the compositor shows: a copy of the buffer of the latest push.
  SurfaceHandle onScreen(SDL_CreateRGBSurfaceWithFormat(0, compositor.width(), compositor.height(),
                                                        32, SDL_PIXELFORMAT_XRGB8888));
  ASSERT_EQ(SDL_BlitSurface(const_cast<SDL_Surface*>(compositor.buffer(compositor.shown)), nullptr,
                            onScreen.get(), nullptr),
            0);
  std::int32_t pushes = 1;
  for (std::int32_t frame = 0; frame < RandomFrames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (std::int32_t piece = std::uniform_int_distribution<>(0, 3)(random); piece > 0; --piece) {
      const auto x = static_cast<float>(std::uniform_int_distribution<>(-100, 820)(random));
      const auto y = static_cast<float>(std::uniform_int_distribution<>(-100, 620)(random));
      ASSERT_EQ(drawImageKeyed(x, y, images[random() % images.size()]), 0);
    }
    // The compositor shows the last frame, and lets go of buffers, now and then.
    if (random() % 3 != 0) compositor.showFrame();
    for (std::int32_t buffer = 0; buffer < compositor.book().count(); ++buffer) {
      if (random() % 2 == 0 && buffer != compositor.shown) compositor.release(buffer);
    }
    if (!pass()) continue;
    ++pushes;
    const SDL_Surface* next = compositor.buffer(compositor.shown);
    ASSERT_EQ(differenceFromFrame(compositor.shown), "");
    for (std::int32_t y = 0; y < next->h; ++y) {
      for (std::int32_t x = 0; x < next->w; ++x) {
        if (pixelOf(next, x, y) == pixelOf(onScreen.get(), x, y)) continue;
        bool inNamed = false;
        for (const auto& [left, top, width, height] : compositor.named) {
          inNamed = inNamed || (x >= left && x < left + width && y >= top && y < top + height);
        }
        ASSERT_TRUE(inNamed) << "pixel " << x << ", " << y << " changed but was not named";
      }
    }
    ASSERT_EQ(SDL_BlitSurface(const_cast<SDL_Surface*>(next), nullptr, onScreen.get(), nullptr), 0);
  }
  EXPECT_GT(pushes, RandomFrames / 3) << "too few frames shown to tell";
  EXPECT_EQ(compositor.book().count(), BufferBook::MostBuffers) << "the third buffer never came";
}

INSTANTIATE_TEST_SUITE_P(Scales, OwnBuffersTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<std::int32_t>& scale) {
                           return "Scale" + std::to_string(scale.param);
                         });

}  // namespace
}  // namespace pilework
