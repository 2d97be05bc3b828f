// The mouse state, the key buffer, the pause, the key mapping and the window thread's own rules;
// the window itself runs on SDL's dummy driver, which needs no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/field_view.h"
#include "platform/frame_buffer.h"
#include "platform/key_buffer.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/mouse_state.h"
#include "platform/pacing.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/screen_lock.h"
#include "platform/window.h"
#include "platform/window/window_thread.h"
#include "platform/window_title.h"

namespace pilework {
namespace {

using namespace std::chrono_literals;

// Long enough for any machine to get a thread through a few 50 ms key tests or window passes.
constexpr auto Patience = 5s;

// Runs `work` on a detached thread; the future is ready once it has finished. A wait that never
// ends then fails the test instead of hanging it.
template <typename Work>
std::future<void> runDetached(Work work) {
  // The thread shares ownership of the promise, so it stays valid after the caller has given up
  // and returned. A future taken from a promise does not block in its destructor, as one from
  // std::async would, so a timed-out test can end.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished;
}

// Stores a code the way the window thread does: under the screen lock.
void storeKeyAsWindow(std::int32_t code) {
  // A failed ASSERT returns from this helper alone, before anything is stored or given back; the
  // calling test carries on with the failure recorded.
  ASSERT_TRUE(tryTakeScreenLevel(1000));
  storeKey(code);
  giveBackScreenLevel();
}

// The five values pollMouse writes, together with the status it returns, so that a test can look
// at them after one call.
struct Poll {
  std::int32_t x, y, wheel, buttons, confined, status;
};

Poll pollAll() {
  Poll p{};
  p.status = pollMouse(p.x, p.y, &p.wheel, &p.buttons, &p.confined);
  return p;
}

// The window thread writes the mouse state under the screen lock; the test does too, and polls
// on the same thread, where the lock is recursive.
class MouseTest : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so the reset already happens under the lock
  // that windowSide_ holds until the fixture is destroyed.
  void SetUp() override { resetMouseState(); }

  ScreenLockScope windowSide_;
};

// Only the pointer's entry is noted after the reset, so a status of 0 also shows that a reset
// state counts as active.
TEST_F(MouseTest, PositionIsOriginBeforeAnyMovement) {
  noteMouseInside(true);
  const Poll p = pollAll();
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(currentErrorCode, 0);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.buttons, 0);
  EXPECT_EQ(p.wheel, 0);
  EXPECT_EQ(p.confined, 0);
}

TEST_F(MouseTest, NoPositionWhileInactiveOrOutside) {
  struct Case {
    bool active, inside;
  };
  // These are the three combinations that must hide the state. Each pass resets first, or the
  // wheel count and flags of the previous one would carry over.
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << ", inside " << c.inside);
    resetMouseState();
    noteMousePosition(10, 20);
    // The activation comes before the button because a change of activation forgets held buttons.
    // Every value noted here differs from -1, so the -1 results show that real state is being
    // withheld.
    noteActive(c.active);
    noteButtonDown(1);
    noteWheel(3);
    noteConfined(true);
    noteMouseInside(c.inside);
    const Poll p = pollAll();
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(currentErrorCode, 1);
    for (const std::int32_t v : {p.x, p.y, p.wheel, p.buttons, p.confined}) EXPECT_EQ(v, -1);
    // Starting from 0 shows that both coordinates are overwritten on failure too. The other three
    // outputs are optional and may be null.
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_EQ(pollMouse(x, y, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
  }
}

TEST_F(MouseTest, InsideAndActiveGivesTheState) {
  noteMouseInside(true);
  // The last pixel of the 800 x 600 field, since coordinates count from 0.
  noteMousePosition(799, 599);
  noteButtonDown(1);
  noteButtonDown(2);
  noteConfined(true);
  Poll p = pollAll();
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.x, 799);
  EXPECT_EQ(p.y, 599);
  // Buttons are bits in one mask: 1 and 2 together give 3. Adding 16 gives 19, and releasing 1
  // leaves 18 for the later poll.
  EXPECT_EQ(p.buttons, 3);
  EXPECT_EQ(p.confined, 1);

  noteButtonDown(16);
  noteButtonUp(1);
  EXPECT_EQ(pollAll().buttons, 18);
}

TEST_F(MouseTest, ActivationChangeForgetsTheButtonsHeld) {
  noteMouseInside(true);
  noteButtonDown(1);
  noteActive(false);
  // This -1 comes from the inactive window and says nothing about the buttons; the poll after
  // reactivation is the one that shows the mask was cleared.
  EXPECT_EQ(pollAll().buttons, -1);
  noteActive(true);
  EXPECT_EQ(pollAll().buttons, 0) << "a button held through a switch of windows";
  EXPECT_FALSE(anyButtonHeld());
  noteButtonDown(4);
  noteActive(true);  // restored while already active: forgotten all the same
  EXPECT_EQ(pollAll().buttons, 0);
}

TEST_F(MouseTest, WheelCountsStepsAndWraps) {
  noteMouseInside(true);
  noteWheel(1);
  noteWheel(1);
  noteWheel(-1);
  EXPECT_EQ(pollAll().wheel, 1);
  // The count survives a poll: the 1 read above plus 2147483647 passes the top of the 32-bit range
  // and wraps to the minimum. Had polling reset it, the result would be the maximum.
  noteWheel(std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(pollAll().wheel, std::numeric_limits<std::int32_t>::min());
}

class KeyBufferTest : public ::testing::Test {
 protected:
  // The buffer outlives a single test, so codes left by an earlier one would otherwise be read
  // first here.
  void SetUp() override { resetKeyBuffer(); }
};

TEST_F(KeyBufferTest, KeepsTheNewestFifteenInOrder) {
  // Twenty codes, A to T, go in without a read. The oldest five, A to E, are pushed out, and F to
  // T come back in order. One more read gives an empty text instead of waiting.
  for (std::int32_t code = 'A'; code < 'A' + 20; ++code) storeKeyAsWindow(code);
  for (char expected = 'A' + 5; expected < 'A' + 20; ++expected) {
    EXPECT_EQ(readKey(), std::string(1, expected));
  }
  EXPECT_EQ(readKey(), "");
}

TEST_F(KeyBufferTest, KeyTexts) {
  struct Case {
    std::int32_t code;
    std::string text;
  };
  // A plain code reads as one character, an extended one as 0xFF followed by a second: 72 is 'H'
  // and 59 is ';'. Code 255 also gives 0xFF but stands alone, so the length tells them apart. Six
  // codes fit in the buffer together, which lets all be stored before the first read.
  const Case cases[] = {
      {27, "\x1b"},
      {'a', "a"},
      {255, "\xff"},
      {extendedKey(72), "\xffH"},
      {extendedKey(59), "\xff;"},
      {CloseRequestKey, "\xffk"},
  };
  for (const Case& c : cases) storeKeyAsWindow(c.code);
  for (const Case& c : cases) EXPECT_EQ(readKey(), c.text) << "code " << c.code;
}

TEST_F(KeyBufferTest, WaitsThatEndAtOnce) {
  struct Case {
    std::int32_t milliseconds;
    bool keyStored;
  };
  // Without the key, a wait of -1 or 60 s would outlast the patience; 0 and other negatives
  // never wait.
  for (const Case c : {Case{-1, true}, Case{60'000, true}, Case{0, false}, Case{-2, false},
                       Case{std::numeric_limits<std::int32_t>::min(), false}}) {
    SCOPED_TRACE(testing::Message() << "keySleep(" << c.milliseconds << ")");
    resetKeyBuffer();
    if (c.keyStored) storeKeyAsWindow('a');
    // The wait time is captured by value, because the detached thread may outlive this pass of the
    // loop if the wait does not end.
    std::future<void> wait = runDetached([ms = c.milliseconds] { keySleep(ms); });
    EXPECT_EQ(wait.wait_for(Patience), std::future_status::ready);
    if (c.keyStored) {
      EXPECT_EQ(readKey(), "a") << "the key stays for readKey";
    }
  }
}

TEST_F(KeyBufferTest, WaitingKeysFromBeforeTheLatestReadDoNotEndTheWait) {
  storeKeyAsWindow('a');
  storeKeyAsWindow('b');
  EXPECT_EQ(readKey(), "a");  // 'b' still waits, but arrived before this read

  // A wait of -1 has no time limit, so a key has to end it. The read of 'a' above set the mark:
  // 'b' was stored before it and does not count, while 'c' comes after it and does.
  std::future<void> wait = runDetached([] { keySleep(-1); });
  // Three key tests' worth: a wait that ends here ended on 'b'.
  EXPECT_EQ(wait.wait_for(150ms), std::future_status::timeout);
  storeKeyAsWindow('c');
  EXPECT_EQ(wait.wait_for(Patience), std::future_status::ready);
  // keySleep takes nothing out of the buffer, so both keys are still there in the order they were
  // stored.
  EXPECT_EQ(readKey(), "b");
  EXPECT_EQ(readKey(), "c");
}

TEST(PauseTest, ModesAndStatus) {
  struct Case {
    std::int32_t milliseconds, mode, status;
  };
  // The invalid modes ask for a sleep that would outlast the patience.
  constexpr std::int32_t Forever = std::numeric_limits<std::int32_t>::max();
  // Modes 0 and 1 are accepted and give status 0; 2 and -1 are refused with 1 and must return
  // without sleeping.
  for (const Case c : {Case{10, 1, 0}, Case{10, 0, 0}, Case{Forever, 2, 1}, Case{Forever, -1, 1}}) {
    SCOPED_TRACE(testing::Message() << "pause(" << c.milliseconds << ", " << c.mode << ")");
    std::int32_t status = -1;
    std::int32_t recorded = -1;
    // The thread writes into this pass's locals. They may be read once the future is ready, since
    // setting the promise happens after both writes and makes them visible here.
    std::future<void> done = runDetached([&status, &recorded, c] {
      status = pause(c.milliseconds, c.mode);
      recorded = currentErrorCode;
    });
    ASSERT_EQ(done.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(recorded, c.status);
  }
}

TEST(KeyMappingTest, KeyDownCodes) {
  struct Case {
    SDL_Keycode key;
    std::uint16_t modifiers;
    std::int32_t code;
    const char* what;
  };
  // An expected code of 0 means that the key press itself stores nothing. That covers keys whose
  // character arrives as text, such as a plain letter, as well as Alt combinations, lone modifiers
  // and F10. Modifiers can change the answer: Tab gives 9 but Shift+Tab an extended code, and
  // keypad 8 acts as Up only while Num Lock is off.
  const Case cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, 27, "Esc"},
      {SDLK_RETURN, KMOD_NONE, 13, "Enter"},
      {SDLK_KP_ENTER, KMOD_NUM, 13, "keypad Enter"},
      {SDLK_BACKSPACE, KMOD_NONE, 8, "Backspace"},
      {SDLK_TAB, KMOD_NONE, 9, "Tab"},
      {SDLK_TAB, KMOD_LSHIFT, extendedKey(15), "Shift+Tab"},
      {SDLK_c, KMOD_LCTRL, 3, "Ctrl+C"},
      {SDLK_UP, KMOD_NONE, extendedKey(72), "Up"},
      {SDLK_DOWN, KMOD_NONE, extendedKey(80), "Down"},
      {SDLK_LEFT, KMOD_NONE, extendedKey(75), "Left"},
      {SDLK_RIGHT, KMOD_LSHIFT, extendedKey(77), "Shift+Right"},
      {SDLK_F1, KMOD_NONE, extendedKey(59), "F1"},
      {SDLK_F9, KMOD_NONE, extendedKey(67), "F9"},
      {SDLK_F11, KMOD_NONE, extendedKey(133), "F11"},
      {SDLK_F12, KMOD_NONE, extendedKey(134), "F12"},
      {SDLK_HOME, KMOD_NONE, extendedKey(71), "Home"},
      {SDLK_PAGEDOWN, KMOD_NONE, extendedKey(81), "Page Down"},
      {SDLK_DELETE, KMOD_NONE, extendedKey(83), "Delete"},
      {SDLK_KP_8, KMOD_NONE, extendedKey(72), "keypad 8, Num Lock off"},
      {SDLK_KP_8, KMOD_NUM, 0, "keypad 8, Num Lock on (typed as text)"},
      {SDLK_F10, KMOD_NONE, 0, "F10"},
      {SDLK_x, KMOD_LALT, 0, "Alt+x"},
      {SDLK_F4, KMOD_LALT, 0, "Alt+F4"},
      {SDLK_UP, KMOD_RALT, 0, "Alt+Up"},
      {SDLK_ESCAPE, KMOD_LALT, 0, "Alt+Esc"},
      {SDLK_LSHIFT, KMOD_LSHIFT, 0, "Shift alone"},
      {SDLK_LCTRL, KMOD_LCTRL, 0, "Ctrl alone"},
      {SDLK_LALT, KMOD_LALT, 0, "Alt alone"},
      {SDLK_a, KMOD_NONE, 0, "a (typed as text)"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyDownCode(c.key, c.modifiers), c.code) << c.what;
}

TEST(KeyMappingTest, AltEnterTogglesFullScreenAndAltMakesSystemKeys) {
  // Either Enter key works with either Alt key, but both parts are needed: Enter alone and Alt
  // with another key are refused.
  EXPECT_TRUE(togglesFullScreen(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(togglesFullScreen(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(togglesFullScreen(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(togglesFullScreen(SDLK_x, KMOD_LALT));
  // Shift does not stop Alt from making a system key, while right Alt with left Ctrl does. That
  // pair is how AltGr can be reported, and its characters must still get through as text.
  EXPECT_TRUE(isSystemKey(KMOD_LALT | KMOD_LSHIFT));
  EXPECT_FALSE(isSystemKey(KMOD_RALT | KMOD_LCTRL)) << "AltGr types characters";
}

TEST(KeyMappingTest, TypedCharactersInCodePage437) {
  struct Case {
    const char* utf8;
    std::string codes;
    const char* what;
  };
  // Characters without a counterpart are dropped, except that an accented letter may fall back to
  // its base letter. Malformed bytes are skipped without losing what follows, as in the stray
  // continuation byte before x. The mixed entry is split into two literals because a b straight
  // after \xac would be read as another hex digit.
  const Case cases[] = {
      {"a", "a", "ASCII"},
      {"\xc3\xa9", "\x82", "e acute"},
      {"\xc3\xbc", "\x81", "u diaeresis"},
      {"\xc3\x84", "\x8e", "A diaeresis"},
      {"\xc3\x9f", "\xe1", "sharp s"},
      {"\xc2\xa3", "\x9c", "pound sign"},
      {"\xc2\xb0", "\xf8", "degree sign"},
      {"\xc3\xb7", "\xf6", "division sign"},
      {"\xc2\xa0", "\xff", "no-break space"},
      {"\xc3\x80", "A", "A grave: base letter"},
      {"\xc2\xa4", "", "currency sign: none"},
      {"\xc2\x85", "", "a C1 control: none"},
      {"\xe2\x82\xac", "", "euro sign, above U+00FF"},
      {"\xf0\x9f\x99\x82", "", "emoji"},
      {"a\xe2\x82\xac"
       "b\xc3\xa9",
       "ab\x82", "mixed"},
      {"\xc0\xaf", "", "overlong form"},
      {"\xc3", "", "cut short"},
      {"\xa9x", "x", "stray continuation byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(typedCharacters(c.utf8), c.codes) << c.what;
}

TEST(WindowRulesTest, TitleIsTheExecutableNameWithoutExtension) {
  struct Case {
    const char* path;
    const char* title;
  };
  // The extension starts at the last dot of the file name, so a.b.c becomes a.b, and a dot in a
  // directory such as v1.2 is left alone.
  for (const Case c :
       {Case{"/usr/games/Pilework.exe", "Pilework"}, Case{"/work/build/pilework", "pilework"},
        Case{"/opt/v1.2/pilework", "pilework"}, Case{"/tmp/a.b.c", "a.b"},
        Case{"pilework", "pilework"}}) {
    EXPECT_EQ(windowTitle(c.path), c.title) << c.path;
  }
}

TEST(WindowRulesTest, PictureFitsTheSurfaceWithBarsAndPointerMapsBack) {
  struct Case {
    std::int32_t surfaceWidth, surfaceHeight;
    FieldView view;
  };
  // The 4:3 picture takes the smaller of the two scales and is centred. For 1280 x 1024 that is
  // 1.6, making it 960 high with 64 left over, 32 above and 32 below. For 1920 x 1080 it is 1.8,
  // making it 1440 wide with 240 on either side. An empty surface gives an empty view.
  const Case views[] = {
      {800, 600, {0, 0, 800, 600}},
      {1600, 1200, {0, 0, 1600, 1200}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : views) {
    const FieldView v = fieldView(c.surfaceWidth, c.surfaceHeight);
    EXPECT_EQ(v.x, c.view.x) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.y, c.view.y) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.width, c.view.width) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.height, c.view.height) << c.surfaceWidth << " x " << c.surfaceHeight;
  }

  struct Point {
    FieldView view;
    std::int32_t windowX, windowY;
    bool inside;
    std::int32_t fieldX, fieldY;
  };
  const FieldView framed{0, 0, 800, 600};
  const FieldView wide{240, 0, 1440, 1080};  // 1920 x 1080, scale 1.8
  // The view's right and bottom edges lie outside: in the wide view x runs from 240 to 1679.
  // Mapping back subtracts the bar, divides by the scale and drops the fraction, so 1679 gives
  // 1439 / 1.8 = 799.4, hence 799.
  const Point points[] = {
      {framed, 0, 0, true, 0, 0},         {framed, 799, 599, true, 799, 599},
      {framed, 800, 10, false, 0, 0},     {framed, 10, 600, false, 0, 0},
      {framed, -1, 10, false, 0, 0},      {wide, 240, 0, true, 0, 0},
      {wide, 1679, 1079, true, 799, 599}, {wide, 960, 540, true, 400, 300},
      {wide, 239, 540, false, 0, 0},      {wide, 1680, 540, false, 0, 0},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "window (" << p.windowX << ", " << p.windowY
                                    << ") in a view " << p.view.width << " wide");
    EXPECT_EQ(pointerInsideField(true, p.view, p.windowX, p.windowY), p.inside);
    // With the first argument false, even a point within the view does not count as inside.
    EXPECT_FALSE(pointerInsideField(false, p.view, p.windowX, p.windowY));
    // The field coordinates of outside points are fillers, so the mapping is not tested for them.
    if (!p.inside) continue;
    std::int32_t x = -1;
    std::int32_t y = -1;
    windowToField(p.view, p.windowX, p.windowY, x, y);
    EXPECT_EQ(x, p.fieldX);
    EXPECT_EQ(y, p.fieldY);
  }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied before the variable changes, because setenv and unsetenv may
    // invalidate the text getenv points to. A null value means that the variable is to be removed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // A variable that was unset is removed again instead of being left as an empty one; getenv
    // tells the two apart.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, possibly after a later change.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

class DummyWindowTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
  void SetUp() override { ASSERT_EQ(openScreen(800, 600, 32, 0, 0, 0), 0); }
  void TearDown() override { closeScreen(); }

  // As a member it is set before SetUp opens the screen and restored after TearDown has closed it,
  // so SDL sees the dummy driver for the whole life of the window.
  ScopedEnvironment driver_{"SDL_VIDEODRIVER", "dummy"};
};

// Key texts read until `count` have come or the patience runs out.
std::vector<std::string> readKeys(std::size_t count) {
  std::vector<std::string> keys;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  // readKey returns an empty text when nothing is stored, hence the short sleep between tries. On
  // a timeout the list comes back short and the caller's comparison fails; keys beyond the count
  // stay in the buffer.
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
  // SDL copies the event into its queue, so the local may go out of scope. A result of 1 means
  // queued; 0 would mean filtered out.
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array; the copy is cut to fit and always terminated.
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(DummyWindowTest, OpensAndTurnsEventsIntoKeys) {
  EXPECT_EQ(currentErrorCode, 0);
  EXPECT_TRUE(screenIsOpen());
  EXPECT_TRUE(windowThreadRunning());

  // Eight events go in and five texts must come out. The close request arrives as a key, the Alt+x
  // press also swallows the "x" text after it, and "y" shows that the swallowing ends there. F10
  // adds nothing.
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

TEST_F(DummyWindowTest, ExitStepStopsTheThreadWhileTheGameHoldsTheLock) {
  // As when a signal ends the program in the middle of a frame.
  lockScreen();
  // This thread still holds the screen lock, so closing must not depend on the window thread
  // getting it; otherwise the two would wait for each other here.
  closeScreen();
  EXPECT_FALSE(windowThreadRunning());
  EXPECT_FALSE(screenIsOpen());
  giveBackScreenLevel();

  closeScreen();  // a second run finds nothing to do
  // TearDown closes this reopened screen.
  EXPECT_EQ(openScreen(800, 600, 32, 0, 0, 0), 0) << "the screen opens again after closing";
}

TEST(NoDisplayTest, ScreenCannotBeOpenedOnADriverThatShowsNothing) {
  // Without a display SDL would land on its offscreen driver. A machine with a DRM device could
  // take the console instead.
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a DRM device is present";
  // A null value removes the variable for this test. The four guards are undone in reverse order
  // when it ends, so later tests find the environment as it was.
  const ScopedEnvironment noDriver("SDL_VIDEODRIVER", nullptr);
  const ScopedEnvironment noX("DISPLAY", nullptr);
  const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
  const ScopedEnvironment noRuntimeDir("XDG_RUNTIME_DIR", nullptr);
  // A failed opening must leave nothing half done: the status and the recorded error are both 1,
  // and no window thread is left running.
  EXPECT_EQ(openScreen(800, 600, 32, 0, 0, 0), 1);
  EXPECT_EQ(currentErrorCode, 1);
  EXPECT_FALSE(screenIsOpen());
  EXPECT_FALSE(windowThreadRunning());
}

}  // namespace
}  // namespace pilework
