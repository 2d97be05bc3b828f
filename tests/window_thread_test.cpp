// The window thread on SDL's dummy driver, which needs no display: it opens, turns events into
// keys, and its exit step stops it while the game holds the lock; without a display the screen
// cannot be opened.

#include "platform/window/window_thread.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/keyboard.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/open_screen.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "platform/window/display_wait.h"
#include "tests/test_threads.h"

namespace pilework {
namespace {

using namespace testing_threads;

#ifdef _WIN32
// Windows' forms; an empty value removes the variable there.
void setenv(const char* name, const char* value, int /*overwrite*/) { _putenv_s(name, value); }
void unsetenv(const char* name) { _putenv_s(name, ""); }
#endif

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DummyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(800, 600, 32, 0, 0, 0), 0); }
  void TearDown() override { closeScreen(); }

  ScopedEnvironment driver_{"SDL_VIDEODRIVER", "dummy"};
};

// Key texts read until `count` have come or the patience runs out.
std::vector<std::string> readKeys(std::size_t count) {
  std::vector<std::string> keys;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (std::string key = readKey(); !key.empty()) {
      keys.push_back(key);
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return keys;
}

void pushKeyDown(SDL_Keycode key, std::uint16_t modifiers) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(DummyWindowTest, OpensAndTurnsEventsIntoKeys) {
  EXPECT_EQ(currentErrorCode, 0);
  EXPECT_TRUE(screenIsOpen());
  EXPECT_TRUE(windowThreadRunning());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  pushKeyDown(SDLK_ESCAPE, KMOD_NONE);
  pushKeyDown(SDLK_x, KMOD_LALT);  // a system key: neither it nor its text stores anything
  pushText("x");
  pushText("y");
  pushKeyDown(SDLK_F10, KMOD_NONE);
  pushKeyDown(SDLK_UP, KMOD_NONE);
  pushText("\xc3\xa9");

  const std::vector<std::string> expected = {"\xffk", "\x1b", "y", "\xffH", "\x82"};
  EXPECT_EQ(readKeys(expected.size()), expected);
  EXPECT_TRUE(windowThreadRunning()) << "the close request leaves the window open";
}

// Whether a pass has shown every row marked so far: it clears the marks.
bool passCameBy() {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const ScreenLockScope scope;
      bool marked = false;
      for (std::int32_t row = 0; row < ScreenHeight; ++row) marked = marked || rowChanged(row);
      if (!marked) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST_F(DummyWindowTest, ExitStepStopsTheThreadWhileTheGameHoldsTheLock) {
  printLine("HO SNAP");
  ASSERT_TRUE(passCameBy()) << "the window thread shows no frames";
  // As when a signal ends the program in the middle of a frame.
  lockScreen();
  closeScreen();
  EXPECT_FALSE(windowThreadRunning());
  EXPECT_FALSE(screenIsOpen());
  // The window has gone with its surface; the frame buffer, which the game may still be drawing
  // into, is all there.
  const std::uint32_t* pixels = frameBufferPixels();
  std::size_t white = 0;
  for (std::size_t i = 0; i < std::size_t{ScreenWidth} * ScreenHeight; ++i) {
    white += pixels[i] == ForegroundColour ? 1 : 0;
  }
  EXPECT_GT(white, 0u) << "the text drawn before the close is gone";
  giveBackScreenLevel();

  closeScreen();  // a second run finds nothing to do
  EXPECT_EQ(openScreen(800, 600, 32, 0, 0, 0), 0) << "the screen opens again after closing";
}

// The wait between passes, with no display to watch: only the wake-up and the limit end it.
// A wake-up ends the wait whenever it comes, before the wait as well as during it, and from a
// signal handler too (the exit step's way); once taken, the next wait blocks again. The wait
// tells which of the two ended it: on X11 a wake-up alone lets the pass skip SDL's event pump,
// which the end of a limit must not.
#ifndef _WIN32
void wakeFromHandler(int /*signal*/) { wakeWindowThread(); }
#endif

TEST(DisplayWaitTest, AWakeUpEndsTheWaitWhenItComesAndOnlyOnce) {
  ASSERT_TRUE(prepareWakeUp());
  DisplayWait wait;
  ASSERT_FALSE(wait.watchesDisplay());
  DisplayWait::End end = DisplayWait::End::Display;
  const auto waitedFor = [&wait, &end](int limit) {
    const auto start = std::chrono::steady_clock::now();
    end = wait.wait(limit);
    return std::chrono::steady_clock::now() - start;
  };
  wait.wait(0);  // takes what earlier tests left

  EXPECT_GE(waitedFor(50), 45ms) << "the wait ended with nothing to end it";
  EXPECT_EQ(end, DisplayWait::End::Limit);
  wakeWindowThread();
  EXPECT_LT(waitedFor(10000), 5s) << "a wake-up before the wait was lost";
  EXPECT_EQ(end, DisplayWait::End::WakeUp);
  EXPECT_GE(waitedFor(50), 45ms) << "one wake-up ended two waits";
  EXPECT_EQ(end, DisplayWait::End::Limit);

  std::thread waker([] {
    std::this_thread::sleep_for(20ms);
    wakeWindowThread();
  });
  EXPECT_LT(waitedFor(10000), 5s) << "a wake-up during the wait did not end it";
  EXPECT_EQ(end, DisplayWait::End::WakeUp);
  waker.join();

#ifndef _WIN32
  // A POSIX signal handler; Windows has none, and its failure handlers make the same call.
  struct sigaction action = {};
  struct sigaction old = {};
  action.sa_handler = wakeFromHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR2, &action, &old), 0);
  std::thread sleeper([] { std::this_thread::sleep_for(200ms); });
  std::thread signaller([&sleeper] {
    std::this_thread::sleep_for(20ms);
    pthread_kill(sleeper.native_handle(), SIGUSR2);
  });
  EXPECT_LT(waitedFor(10000), 5s) << "a wake-up from a signal handler did not end the wait";
  signaller.join();
  sleeper.join();
  sigaction(SIGUSR2, &old, nullptr);
#endif
}

TEST(NoDisplayTest, ScreenCannotBeOpenedOnADriverThatShowsNothing) {
  // Without a display SDL would land on its offscreen driver. A machine with a DRM device could
  // take the console instead.
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a DRM device is present";
  const ScopedEnvironment noDriver("SDL_VIDEODRIVER", nullptr);
  const ScopedEnvironment noX("DISPLAY", nullptr);
  const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
  const ScopedEnvironment noRuntimeDir("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(openScreen(800, 600, 32, 0, 0, 0), 1);
  EXPECT_EQ(currentErrorCode, 1);
  EXPECT_FALSE(screenIsOpen());
  EXPECT_FALSE(windowThreadRunning());
}

}  // namespace
}  // namespace pilework
