// The window thread's life as the rest of the platform and the tests see it: the exit step that
// closes the window, and whether the thread still runs. openScreen (platform/screen/open_screen.h)
// starts it.
#pragma once

namespace pilework {

// The exit step that openScreen registers: asks the window thread to stop and waits a bounded
// time for it to close the window, restore the screen saver and end SDL; then closes the frame
// buffer. On the window thread itself (its failure path) it only marks the thread ended and leaves
// the window to the end of the process. Uses only atomics and sleeps while it waits, so it may
// run in a signal handler that interrupted a holder of the screen lock (platform/threads.h).
// Returns at once when no window is open.
void closeScreen();

// True from the start of the window thread until it has closed the window.
bool windowThreadRunning();

}  // namespace pilework
