// The rules' screen calls: the lock around a frame, clearing and the keyed copy. Each operation
// takes one level of the screen lock for itself, so the game may hold the lock for a whole frame
// while it draws, and the window thread waits until the game's last level is given back. A frame
// begun by clearScreen under the lock is recorded and drawn at the unlock, only where it differs
// from the frame before (damage.cpp); text is screen_text.cpp, the memory frame_buffer.cpp.
#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/runtime/runtime.h"
#include "platform/screen/damage.h"
#include "platform/screen/frame_memory.h"
#include "platform/screen/pixel_kernels.h"
#include "platform/screen/screen_lock.h"
#include "platform/screen/screen_text.h"

namespace pilework {

void lockScreen() { takeScreenLevel(); }

void unlockScreen(std::int32_t firstRow, std::int32_t lastRow) {
  if (firstRow < 0) firstRow = 0;
  if (lastRow < 0) lastRow = ScreenHeight - 1;
  lastRow = std::min(lastRow, ScreenHeight - 1);
  const bool marks = firstRow <= lastRow;
  if (!holdsScreenLock()) {
    // An unlock without a lock still gets its rows shown, but gives back nothing.
    if (marks) {
      const ScreenLockScope scope;
      markRows(firstRow, lastRow);
    }
    return;
  }
  if (recordingFrame()) {
    // The recorded frame marks the rows it changed; the others show what they showed.
    settleFrame();
  } else if (marks) {
    markRows(firstRow, lastRow);
  }
  giveBackScreenLevel();
}

void clearScreen(std::uint32_t /*mode*/) {
  const bool insideLock = holdsScreenLock();
  // The screen is one page whose view and text area are the whole screen, so every mode clears
  // all of it, the omitted-argument marker included.
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  homeTextCursor();
  if (insideLock) {
    // A frame of its own: recorded now, drawn when it is settled.
    beginRecordedFrame();
    return;
  }
  fillPixels(framePixels(), PixelCount, BackgroundColour);
  markEveryRow();
  noteClearedFrame();
}

std::int32_t drawImageKeyed(float x, float y, const Image* image) {
  const ScreenLockScope scope;
  if (!screenIsOpen() || image == nullptr || image->depth != ScreenDepth) {
    forgetShownFrame();
    currentErrorCode = IllegalFunctionCall;
    return IllegalFunctionCall;
  }
  currentErrorCode = NoFailure;
  drawOrRecordCopy(x, y, *image);
  return NoFailure;
}

}  // namespace pilework
