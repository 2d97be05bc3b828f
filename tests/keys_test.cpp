// SDL's key events as the game's key codes: extended keys, Alt+Enter, and typed text in code
// page 437.

#include "platform/window/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/input/keyboard.h"

namespace pilework {
namespace {

// Runs fixed tables through the functions that turn SDL keyboard input into the game's codes, with
// no window opened. A key press goes to keyDownCode, which answers 0 when the press itself gives
// no code, for instance because its character will arrive as text. Text goes to typedCharacters,
// which turns UTF-8 into bytes of code page 437. Beside these, togglesFullScreen and isSystemKey
// pick out the Alt combinations.
TEST(KeyMappingTest, KeyDownCodes) {
  struct Case {
    SDL_Keycode key;
    std::uint16_t modifiers;
    std::int32_t code;
    const char* what;
  };
  // Both Enter keys share code 13, and Ctrl+C gives 3, the letter's place in the alphabet. Shift
  // changes Tab but not Right. Alt suppresses keys that have a code on their own, such as Up and
  // Esc.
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
  EXPECT_TRUE(togglesFullScreen(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(togglesFullScreen(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(togglesFullScreen(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(togglesFullScreen(SDLK_x, KMOD_LALT));
  // Left Alt with Shift remains a system key; right Alt with left Ctrl must not be one.
  EXPECT_TRUE(isSystemKey(KMOD_LALT | KMOD_LSHIFT));
  EXPECT_FALSE(isSystemKey(KMOD_RALT | KMOD_LCTRL)) << "AltGr types characters";
}

TEST(KeyMappingTest, TypedCharactersInCodePage437) {
  struct Case {
    const char* utf8;
    std::string codes;
    const char* what;
  };
  // One input may give several bytes or none: in the mixed entry the euro sign vanishes while its
  // neighbours stay. The overlong form \xc0\xaf must not be decoded to a slash, and a sequence cut
  // short gives nothing.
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

}  // namespace
}  // namespace pilework
