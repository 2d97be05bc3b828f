// The window's events into the mouse state and the key buffer, and the window's policies.
//
// Positions are taken to the field through the picture's place in the surface, so that in full
// screen the game still sees 800 x 600. The close button does not close the window: it reaches
// the game as a key.
#include "platform/window/window_events.h"

#include <cstdint>

#include "platform/input/key_buffer.h"
#include "platform/input/mouse_state.h"
#include "platform/screen/screen.h"
#include "platform/window/field_view.h"
#include "platform/window/keys.h"
#include "platform/window/presenter.h"

namespace pilework {

namespace {

std::int32_t buttonValue(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    case SDL_BUTTON_X1:
      return 8;
    case SDL_BUTTON_X2:
      return 16;
    default:
      return 0;
  }
}

// Wheel steps, positive away from the user. A flipped ("natural") wheel comes with its sign
// turned; turning it back wraps rather than overflows.
std::int32_t wheelSteps(const SDL_MouseWheelEvent& wheel) {
  if (wheel.direction != SDL_MOUSEWHEEL_FLIPPED) return wheel.y;
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(wheel.y));
}

}  // namespace

void fixWindowSize(SDL_Window* window, bool fixed) {
  // SDL takes no limit of 0: let go, the window may be anything from one pixel to more than any
  // output has.
  constexpr int Unlimited = 1 << 14;
  if (fixed) {
    SDL_SetWindowMinimumSize(window, ScreenWidth, ScreenHeight);
    SDL_SetWindowMaximumSize(window, ScreenWidth, ScreenHeight);
  } else {
    SDL_SetWindowMaximumSize(window, Unlimited, Unlimited);
    SDL_SetWindowMinimumSize(window, 1, 1);
  }
}

void WindowEvents::handle(const SDL_Event& event) {
  notePointerInside();
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      std::int32_t x = 0;
      std::int32_t y = 0;
      windowToField(presenter.pointerView(), event.motion.x, event.motion.y, x, y);
      noteMousePosition(x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      noteButtonDown(buttonValue(event.button.button));
      updatePointerCapture();
      break;
    case SDL_MOUSEBUTTONUP:
      noteButtonUp(buttonValue(event.button.button));
      updatePointerCapture();
      break;
    case SDL_MOUSEWHEEL:
      noteWheel(wheelSteps(event.wheel));
      break;
    case SDL_KEYDOWN:
      handleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      handleText(event.text.text);
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event.window);
      break;
    case SDL_QUIT:
      storeKey(CloseRequestKey);
      break;
    default:
      break;
  }
}

void WindowEvents::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    // The close button asks the game; the window stays.
    case SDL_WINDOWEVENT_CLOSE:
      storeKey(CloseRequestKey);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      presenter.repaintAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused = true;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focused = false;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised = true;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_RESTORED:
      minimised = false;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      fullScreenWanted = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      presenter.surfaceChanged();
      break;
    default:
      break;
  }
}

void WindowEvents::handleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const std::uint16_t modifiers = key.keysym.mod;
  systemKeyDown = isSystemKey(modifiers);
  if (togglesFullScreen(sym, modifiers)) {
    if (key.repeat == 0) fullScreenWanted = !fullScreenWanted;
    return;
  }
  if (const std::int32_t code = keyDownCode(sym, modifiers); code != 0) storeKey(code);
}

void WindowEvents::handleText(const char* text) {
  // The text that a system key brings follows its key-down; later text is the user's again.
  if (systemKeyDown) {
    systemKeyDown = false;
    return;
  }
  for (const char code : typedCharacters(text)) storeKey(static_cast<unsigned char>(code));
}

// Noted for every event: SDL's pointer position is the one after the events pumped so far.
void WindowEvents::notePointerInside() {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  const bool hasPointer = SDL_GetMouseFocus() == window;
  noteMouseInside(pointerInsideField(hasPointer, presenter.pointerView(), x, y));
}

// Focus gained or lost, minimised or restored: the buttons held are forgotten either way, and the
// picture is shown again whole.
void WindowEvents::noteActivation() {
  noteActive(focused && !minimised);
  updatePointerCapture();
  presenter.repaintAll();
}

// The capture rule: the window holds the pointer while any button is held, so that movement and
// release keep arriving while a drag goes outside the window, and lets go once none is.
void WindowEvents::updatePointerCapture() {
  const bool wanted = anyButtonHeld();
  if (wanted == captured) return;
  // A driver that cannot capture (or a window without the focus) leaves things as they are.
  if (SDL_CaptureMouse(wanted ? SDL_TRUE : SDL_FALSE) != 0) return;
  captured = wanted;
  noteConfined(captured);
}

// The one place that switches between the framed window and full screen over the desktop (no
// video mode change). Requests that came while an earlier switch waited are taken together:
// each press turns the wish over, and only where the wishes end is the window sent, so a player
// who pressed twice meanwhile waits for no switch at all. The game's state is untouched; the
// picture is shown again whole.
void WindowEvents::switchFullScreen() {
  const bool wanted = fullScreenWanted;
  if (wanted == fullScreen) return;
  // The limits go before the window grows and come back once it is framed again.
  if (wanted) fixWindowSize(window, false);
  if (SDL_SetWindowFullscreen(window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    if (wanted) fixWindowSize(window, true);
    // The window stays as it is, and so does the wish until the next request.
    fullScreenWanted = fullScreen;
    return;
  }
  fullScreen = wanted;
  // A window maximised on its way into full screen comes back at its own size.
  if (!wanted && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) {
    SDL_RestoreWindow(window);
  }
  if (!wanted) fixWindowSize(window, true);
  presenter.surfaceChanged();
}

}  // namespace pilework
