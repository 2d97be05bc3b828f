// How the window thread sleeps until it has work: until the display's connection has something
// to read, another thread wakes it (a frame to show, a stop), or a time limit passes.
//
// The wake-up is an event counter in the kernel (an eventfd) made once for the whole process and
// never closed, so a thread that wakes the window while the window closes never writes into a
// file that was closed and given to something else. Waking writes to it, which is safe in a
// signal handler.
#pragma once

#include <SDL.h>

namespace pilework {

// The window thread, before its first wait. False when the process can have no wake-up.
bool prepareWakeUp();

// Any thread, signal handlers included: the window thread's wait returns. Does nothing before
// prepareWakeUp.
void wakeWindowThread();

// What the wait can block on for the display of `window`.
class DisplayWait {
 public:
  // The window thread, once `window` is shown: the X or Wayland connection that SDL reads.
  // Drivers without one (offscreen ones, the console's) leave only the wake-up and the limit.
  void watch(SDL_Window* window);

  // Forgets the connection, before the window is destroyed.
  void forget();

  // Whether a connection is watched, so that display events end a wait.
  bool watchesDisplay() const { return kind != Kind::Unwatched; }

  // Whether the connection is Wayland's, on which SDL makes key repeats itself when it pumps.
  bool isWayland() const { return kind == Kind::Wayland; }

  // Whether the connection is X11's, whose events all come through it: when it has nothing to
  // read and the X library holds no event, an event pump finds nothing.
  bool isX11() const { return kind == Kind::X11; }

  // What ended a wait.
  enum class End {
    Display,  // the display's connection was readable, or events waited already
    WakeUp,   // another thread's wake-up, and nothing from the display
    Limit,    // the time limit passed
  };

  // The window thread, between passes: sends what SDL and the presenter left unsent, then blocks
  // until the connection has something to read, a wake-up came, or `limitMilliseconds` passed
  // (-1: no limit). Returns at once when SDL or the display's library already holds events
  // unread.
  End wait(int limitMilliseconds);

 private:
  enum class Kind { Unwatched, X11, Wayland };
  Kind kind = Kind::Unwatched;
  void* display = nullptr;        // the X Display or wl_display that SDL uses (SDL owns it)
  int connection = -1;            // its file descriptor
  unsigned long flushedUpTo = 0;  // X11: the number of the next request at the latest flush
};

}  // namespace pilework
