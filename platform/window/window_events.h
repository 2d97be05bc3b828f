// The window's events as the game meets them: pointer and buttons into the mouse state, keys and
// typed text into the key buffer, and the window's policies (focus, pointer capture, the switch
// to full screen). Only the window thread calls it, under the screen lock.
#pragma once

#include <SDL.h>

namespace pilework {

class Presenter;

class WindowEvents {
 public:
  // For `window`, shown through `presenter`; `fullScreen` says how the window opened.
  WindowEvents(SDL_Window* gameWindow, Presenter& shownBy, bool openedFullScreen)
      : window(gameWindow), presenter(shownBy), fullScreen(openedFullScreen) {}

  // Handles one event.
  void handle(const SDL_Event& event);

 private:
  void handleWindowEvent(const SDL_WindowEvent& event);
  void handleKeyDown(const SDL_KeyboardEvent& key);
  void handleText(const char* text);
  void notePointerInside();
  void noteActivation();
  void updatePointerCapture();
  void switchFullScreen(bool wanted);

  SDL_Window* window;          // the game window (the window thread owns it)
  Presenter& presenter;        // told when the picture must be shown again or its surface renewed
  bool fullScreen;             // the window covers the desktop
  bool focused = true;         // the window has the input focus
  bool minimised = false;      // the window is minimised
  bool captured = false;       // the pointer is captured while a button is held
  bool systemKeyDown = false;  // a system key went down: the text it brings is dropped
};

}  // namespace pilework
