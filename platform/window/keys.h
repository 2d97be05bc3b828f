// SDL key and text events turned into the game's key codes.
//
// The window thread calls these for every key-down and text event and stores what they give in
// the key buffer; nothing else in the program sees an SDL key. Codes 1 to 255 are characters in
// code page 437, n * 256 + 255 a key with the PC keyboard's extended key number n. Key-ups, keys
// pressed with Alt (the system keys) and keys that are neither store nothing.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pilework {

// True for a key pressed with Alt held and Ctrl not: a system key, which stores nothing, and the
// text that comes with it is dropped. Ctrl with Alt is AltGr, which types characters.
bool isSystemKey(std::uint16_t modifiers);

// True for the key-down that switches between the window and full screen: Enter with Alt held.
bool togglesFullScreen(SDL_Keycode key, std::uint16_t modifiers);

// The code a key-down stores, 0 for none: the control characters of Esc (27), Enter (13),
// Backspace (8), Tab (9) and Ctrl+A to Ctrl+Z (1 to 26), and the extended keys: F1 to F9 (59 to
// 67), F11 (133), F12 (134), Home 71, Up 72, Page Up 73, Left 75, Right 77, End 79, Down 80,
// Page Down 81, Insert 82, Delete 83 (also on the keypad with Num Lock off) and Shift+Tab 15.
// F10, a system key, gives 0. Keys that type a character give 0: their text event carries it.
std::int32_t keyDownCode(SDL_Keycode key, std::uint16_t modifiers);

// The codes of the characters of a text event (UTF-8), one byte each in code page 437.
// Characters above U+00FF and broken UTF-8 give nothing; Latin-1 letters that code page 437
// lacks give their base letter (A for A grave), other Latin-1 characters it lacks give nothing.
std::string typedCharacters(std::string_view utf8);

}  // namespace pilework
