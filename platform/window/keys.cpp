// SDL key and text events turned into the game's key codes: code page 437 characters and the PC
// keyboard's extended key numbers.
#include "platform/window/keys.h"

#include <array>
#include <cstddef>

#include "platform/input/key_codes.h"

namespace pilework {

namespace {

constexpr std::uint16_t AltKeys = KMOD_ALT;
constexpr std::uint16_t CtrlKeys = KMOD_CTRL;
constexpr std::uint16_t ShiftKeys = KMOD_SHIFT;
constexpr std::uint16_t NumLock = KMOD_NUM;

// Code page 437 for Latin-1 0x80 to 0xFF, 0 where there is none. The C1 controls have none;
// letters that code page 437 lacks become their base letter; § and ¶ sit at 0x15 and 0x14.
constexpr std::array<std::uint8_t, 128> HighLatin1ToCodePage437 = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xAD, 0x9B, 0x9C, 0,    0x9D, 0,    0x15, 0,    0,    0xA6, 0xAE, 0xAA, 0,    0,    0,
    0xF8, 0xF1, 0xFD, 0,    0,    0xE6, 0x14, 0xFA, 0,    0,    0xA7, 0xAF, 0xAC, 0xAB, 0,    0xA8,
    'A',  'A',  'A',  'A',  0x8E, 0x8F, 0x92, 0x80, 'E',  0x90, 'E',  'E',  'I',  'I',  'I',  'I',
    'D',  0xA5, 'O',  'O',  'O',  'O',  0x99, 0,    'O',  'U',  'U',  'U',  0x9A, 'Y',  0,    0xE1,
    0x85, 0xA0, 0x83, 'a',  0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    'd',  0xA4, 0x95, 0xA2, 0x93, 'o',  0x94, 0xF6, 'o',  0x97, 0xA3, 0x96, 0x81, 'y',  0,    0x98,
};

struct KeyNumber {
  SDL_Keycode key;
  std::int32_t number;
};

// Extended key numbers of the PC keyboard. F10 is left out: it is a system key.
constexpr std::array<KeyNumber, 21> ExtendedKeys = {{
    {SDLK_F1, 59},     {SDLK_F2, 60},   {SDLK_F3, 61},   {SDLK_F4, 62},       {SDLK_F5, 63},
    {SDLK_F6, 64},     {SDLK_F7, 65},   {SDLK_F8, 66},   {SDLK_F9, 67},       {SDLK_F11, 133},
    {SDLK_F12, 134},   {SDLK_HOME, 71}, {SDLK_UP, 72},   {SDLK_PAGEUP, 73},   {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},  {SDLK_END, 79},  {SDLK_DOWN, 80}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82},
    {SDLK_DELETE, 83},
}};

// The keypad's keys with Num Lock off; with it on they type digits, which come as text.
constexpr std::array<KeyNumber, 10> KeypadKeys = {{
    {SDLK_KP_7, 71},
    {SDLK_KP_8, 72},
    {SDLK_KP_9, 73},
    {SDLK_KP_4, 75},
    {SDLK_KP_6, 77},
    {SDLK_KP_1, 79},
    {SDLK_KP_2, 80},
    {SDLK_KP_3, 81},
    {SDLK_KP_0, 82},
    {SDLK_KP_PERIOD, 83},
}};

constexpr std::int32_t ShiftTabNumber = 15;

std::int32_t numberIn(const auto& table, SDL_Keycode key) {
  for (const KeyNumber& entry : table) {
    if (entry.key == key) return entry.number;
  }
  return 0;
}

// The extended key number of a key, 0 for none.
std::int32_t extendedKeyNumber(SDL_Keycode key, std::uint16_t modifiers) {
  if (key == SDLK_TAB) return (modifiers & ShiftKeys) != 0 ? ShiftTabNumber : 0;
  if ((modifiers & NumLock) == 0) {
    if (const std::int32_t n = numberIn(KeypadKeys, key); n != 0) return n;
  }
  return numberIn(ExtendedKeys, key);
}

// The control character a key types on its key-down, 0 for none.
std::int32_t controlCharacter(SDL_Keycode key, std::uint16_t modifiers) {
  switch (key) {
    case SDLK_ESCAPE:
      return EscapeKey;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    default:
      break;
  }
  if ((modifiers & CtrlKeys) != 0 && key >= SDLK_a && key <= SDLK_z) return key - SDLK_a + 1;
  return 0;
}

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isSystemKey(std::uint16_t modifiers) {
  return (modifiers & AltKeys) != 0 && (modifiers & CtrlKeys) == 0;
}

bool togglesFullScreen(SDL_Keycode key, std::uint16_t modifiers) {
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && isSystemKey(modifiers);
}

std::int32_t keyDownCode(SDL_Keycode key, std::uint16_t modifiers) {
  if (isSystemKey(modifiers)) return 0;
  if (const std::int32_t n = extendedKeyNumber(key, modifiers); n != 0) return extendedKey(n);
  return controlCharacter(key, modifiers);
}

std::string typedCharacters(std::string_view utf8) {
  std::string codes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    ++i;
    if (lead < 0x80) {
      if (lead != 0) codes += static_cast<char>(lead);
      continue;
    }
    // Only C2 and C3 lead a character up to U+00FF; C0 and C1 would be overlong forms. Every
    // other lead, and any stray continuation byte, starts something that stores nothing: skip it
    // with the continuation bytes that follow it.
    if ((lead == 0xC2 || lead == 0xC3) && i < utf8.size() &&
        isContinuationByte(static_cast<unsigned char>(utf8[i]))) {
      const auto codePoint = static_cast<std::size_t>(
          ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu));
      ++i;
      if (const std::uint8_t code = HighLatin1ToCodePage437[codePoint - 0x80]; code != 0) {
        codes += static_cast<char>(code);
      }
      continue;
    }
    while (i < utf8.size() && isContinuationByte(static_cast<unsigned char>(utf8[i]))) ++i;
  }
  return codes;
}

}  // namespace pilework
