// The word from the screen to the window layer that a frame is ready to be shown: rows were
// marked changed and the game has let go of the screen lock. The window layer sets the notifier
// when its window opens, so that its thread can sleep until there is a frame to show; the
// screen's drawing calls it. Nothing here knows how the window thread is woken.
#pragma once

namespace pilework {

// Called on the drawing thread once the lock is free and rows wait to be shown. It must be quick
// and safe in a signal handler (writing to a file descriptor is).
using FrameNotifier = void (*)();

// The window layer, when its window opens; null when it closes. Any thread; lock-free.
void setFrameNotifier(FrameNotifier notifier);

// The screen's drawing, after giving back the lock's last level with rows marked: calls the
// notifier, if one is set.
void notifyFrameReady();

}  // namespace pilework
