// The window's events as the game meets them: pointer and buttons into the mouse state, keys and
// typed text into the key buffer, and the window's policies (focus, pointer capture, the switch
// to full screen). Only the window thread calls it: handle under the screen lock, the switch to
// full screen after the lock is given back.
#pragma once

#include <SDL.h>

namespace pilework {

class Presenter;

// The window's size policy, one place for it: a framed window is the field's size and no other,
// its minimum and maximum size both 800 x 600, so that desktops float it rather than tile or
// maximise it; in full screen (`fixed` false) the limits are let go, so that the window may cover
// the output.
void fixWindowSize(SDL_Window* window, bool fixed);

class WindowEvents {
 public:
  // For `window`, shown through `presenter`; `fullScreen` says how the window opened.
  WindowEvents(SDL_Window* gameWindow, Presenter& shownBy, bool openedFullScreen)
      : window(gameWindow),
        presenter(shownBy),
        fullScreen(openedFullScreen),
        fullScreenWanted(openedFullScreen) {}

  // Under the screen lock: handles one event. A request for full screen or back is only noted.
  void handle(const SDL_Event& event);

  // Outside the screen lock, after a pass's events: brings the window to the state that the
  // requests noted so far ask for. The window system may take its time to answer (without a
  // window manager SDL waits for an answer that never comes), and the game must not wait with it.
  void switchFullScreen();

 private:
  void handleWindowEvent(const SDL_WindowEvent& event);
  void handleKeyDown(const SDL_KeyboardEvent& key);
  void handleText(const char* text);
  void notePointerInside();
  void noteActivation();
  void updatePointerCapture();

  SDL_Window* window;          // the game window (the window thread owns it)
  Presenter& presenter;        // told when the picture must be shown again or its surface renewed
  bool fullScreen;             // the window covers the desktop
  bool fullScreenWanted;       // what the requests so far ask for: each Alt+Enter turns it over
  bool focused = true;         // the window has the input focus
  bool minimised = false;      // the window is minimised
  bool captured = false;       // the pointer is captured while a button is held
  bool systemKeyDown = false;  // a system key went down: the text it brings is dropped
};

}  // namespace pilework
