// The game's canvas in the browser: what the window thread does on the desktop, done at each of
// the game's pauses on the page's one thread.
//
// The page (page.js beside this file) gathers the canvas's input events in a queue and puts the
// canvas's pixels on screen at the browser's animation frames. A pass, run by the plain sleep on
// either side of every pause (platform/runtime/web_pause.h), takes the queued events into the
// mouse state and the key buffer, and turns the frame buffer's changed rows into the canvas's
// pixels: copied 1:1 in the page, scaled sharply to the screen's device pixels in full screen.
// Then it tells the page which rectangle changed, and the page shows that rectangle alone at its
// next animation frame. Nothing happens while nothing changed.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/input/key_buffer.h"
#include "platform/input/mouse_state.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/web_pause.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/open_screen.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "platform/screen/video_ahead.h"
#include "platform/window/field_view.h"
#include "platform/window/scaler.h"
#include "platform/window/window_thread.h"

// clang-format off
EM_JS(int, pileworkOpenCanvas, (), { return Module.pileworkPage.openCanvas(); });
EM_JS(int, pileworkNextEvent, (std::int32_t* out), {
  return Module.pileworkPage.nextEvent(out);
});
EM_JS(void, pileworkShowRows, (const std::uint32_t* pixels, int width, int height, int left,
                               int top, int right, int bottom), {
  Module.pileworkPage.showRows(pixels, width, height, left, top, right, bottom);
});
// clang-format on

namespace pilework {

namespace {

// The page's event kinds, as page.js queues them: the kind and up to two values.
enum PageEvent : std::int32_t {
  PointerMove = 1,   // canvas pixel x, y
  ButtonDown = 2,    // button value (1, 2, 4, 8, 16)
  ButtonUp = 3,      // button value
  Wheel = 4,         // steps, positive away from the user
  PointerLeave = 5,  // the pointer left the canvas
  Key = 6,           // a key code
  Activity = 7,      // 1: the canvas has the focus and the page is seen; 0: either is lost
  CanvasResize = 8,  // the canvas's new size in its own pixels
};

// The canvas as this side paints it. All of it is the page thread's, taken under the screen lock
// together with the frame buffer.
bool canvasOpen = false;
bool exitStepRegistered = false;
std::int32_t canvasWidth = ScreenWidth;  // the canvas's pixels across and down
std::int32_t canvasHeight = ScreenHeight;
std::vector<std::uint32_t> canvasPixels;          // red in the low byte, as the canvas's image data
FieldView view{0, 0, ScreenWidth, ScreenHeight};  // where the 800 x 600 picture lies on it
SharpScaler scaler;                               // used while the picture is scaled (full screen)
std::vector<std::uint32_t> scaledRows;            // the scaler's XRGB output, the view's size
bool pointerOnCanvas = false;                     // the canvas has the pointer
std::int32_t pointerX = 0;  // and its latest position on the canvas, in canvas pixels
std::int32_t pointerY = 0;

// XRGB (blue in the low byte) to the canvas's byte order, opaque.
std::uint32_t canvasPixel(std::uint32_t xrgb) {
  return 0xFF000000U | ((xrgb & 0xFFU) << 16) | (xrgb & 0xFF00U) | ((xrgb >> 16) & 0xFFU);
}

void resizeCanvas(std::int32_t width, std::int32_t height) {
  canvasWidth = std::max(width, 1);
  canvasHeight = std::max(height, 1);
  const auto count = static_cast<std::size_t>(canvasWidth) * static_cast<std::size_t>(canvasHeight);
  canvasPixels.assign(count, 0xFF000000U);  // the bars around a scaled picture stay black
  view = fieldView(canvasWidth, canvasHeight);
  if (isScaled(view) && scaler.prepare(ScreenWidth, ScreenHeight, view.width, view.height)) {
    scaledRows.assign(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height),
                      0);
  } else {
    scaler.release();
    scaledRows.clear();
  }
  markAllRowsChanged();
}

void notePointer() {
  noteMouseInside(pointerInsideField(pointerOnCanvas, view, pointerX, pointerY));
}

void handle(const std::array<std::int32_t, 3>& event) {
  switch (event[0]) {
    case PointerMove: {
      pointerOnCanvas = true;
      pointerX = event[1];
      pointerY = event[2];
      notePointer();
      std::int32_t x = 0;
      std::int32_t y = 0;
      windowToField(view, pointerX, pointerY, x, y);
      noteMousePosition(x, y);
      break;
    }
    case ButtonDown:
      notePointer();
      noteButtonDown(event[1]);
      break;
    case ButtonUp:
      notePointer();
      noteButtonUp(event[1]);
      break;
    case Wheel:
      noteWheel(event[1]);
      break;
    case PointerLeave:
      pointerOnCanvas = false;
      notePointer();
      break;
    case Key:
      storeKey(event[1]);
      break;
    case Activity:
      noteActive(event[1] != 0);
      break;
    case CanvasResize:
      resizeCanvas(event[1], event[2]);
      break;
    default:
      break;
  }
}

// The frame buffer's changed rows into the canvas's pixels, 1:1; the changed rectangle in
// [left, right) x [top, bottom), empty when nothing changed.
void copyChangedRows(std::int32_t& left, std::int32_t& top, std::int32_t& right,
                     std::int32_t& bottom) {
  const std::uint32_t* const source = frameBufferPixels();
  for (std::int32_t row = 0; row < ScreenHeight; ++row) {
    if (!rowChanged(row)) continue;
    const ColumnSpan span = changedColumns(row);
    if (span.empty()) continue;
    const auto offset = static_cast<std::size_t>(row) * ScreenWidth;
    for (std::int32_t column = span.left; column < span.right; ++column) {
      const auto at = offset + static_cast<std::size_t>(column);
      canvasPixels[at] = canvasPixel(source[at]);
    }
    left = std::min(left, span.left);
    right = std::max(right, span.right);
    top = std::min(top, row);
    bottom = row + 1;
  }
}

// The same in full screen: the canvas rows and columns that show the changed source band,
// scaled, then put into the canvas's byte order.
void scaleChangedRows(std::int32_t& left, std::int32_t& top, std::int32_t& right,
                      std::int32_t& bottom) {
  std::int32_t first = ScreenHeight;
  std::int32_t end = 0;
  std::int32_t sourceLeft = ScreenWidth;
  std::int32_t sourceRight = 0;
  for (std::int32_t row = 0; row < ScreenHeight; ++row) {
    if (!rowChanged(row)) continue;
    const ColumnSpan span = changedColumns(row);
    if (span.empty()) continue;
    first = std::min(first, row);
    end = row + 1;
    sourceLeft = std::min(sourceLeft, span.left);
    sourceRight = std::max(sourceRight, span.right);
  }
  if (first >= end) return;
  const RowSpan rows = scaler.rowsShowing(first, end);
  const ColumnRange columns = scaler.columnsShowing(sourceLeft, sourceRight);
  const auto pitch = static_cast<std::ptrdiff_t>(view.width) * 4;
  scaler.scaleRows(frameBufferPixels(), rows.top, rows.bottom, columns,
                   scaledRows.data() + static_cast<std::ptrdiff_t>(rows.top) * view.width, pitch);
  for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
    const auto from = static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
    const auto to = static_cast<std::size_t>(y + view.y) * static_cast<std::size_t>(canvasWidth) +
                    static_cast<std::size_t>(view.x);
    for (std::int32_t x = columns.left; x < columns.right; ++x) {
      canvasPixels[to + static_cast<std::size_t>(x)] =
          canvasPixel(scaledRows[from + static_cast<std::size_t>(x)]);
    }
  }
  left = view.x + columns.left;
  right = view.x + columns.right;
  top = view.y + rows.top;
  bottom = view.y + rows.bottom;
}

// A press taken from the page that waits for the game's next frame, and whether there is one;
// whether the pointer moved since the game's last frame, and whether the events wait for its
// next one.
std::array<std::int32_t, 3> heldBackPress{};
bool pressHeldBack = false;
bool movedSinceFrame = false;
bool waitingForFrame = false;

// The events that came since the last pass. A frame sees at most one press or release, and
// not in the frame that sees the pointer arrive where it presses: a press that follows a move
// waits for the next frame, and what follows a press or a release waits for the frame after it.
// So the game sees the pointer's place first and then the press there, and the release before
// the pointer leaves, as it does with a mouse: a finger has no hover, and its touch brings all
// three at once. (The rules pick up at the place of the press and carry by the pointer's
// movement since the frame before; a pointer that left has no place.) A frame has run when a
// pause opens.
void takeEvents(bool beforeSleep) {
  if (beforeSleep) {
    movedSinceFrame = false;
    waitingForFrame = false;
  }
  if (waitingForFrame) return;
  if (pressHeldBack) {
    pressHeldBack = false;
    waitingForFrame = true;
    handle(heldBackPress);
    return;
  }
  std::array<std::int32_t, 3> event{};
  while (pileworkNextEvent(event.data()) != 0) {
    if (event[0] == ButtonDown) {
      waitingForFrame = true;
      if (movedSinceFrame) {
        heldBackPress = event;
        pressHeldBack = true;
      } else {
        handle(event);
      }
      return;
    }
    movedSinceFrame = movedSinceFrame || event[0] == PointerMove;
    handle(event);
    if (event[0] == ButtonUp) {
      waitingForFrame = true;
      return;
    }
  }
}

// One pass: the events that came since the last, then the rows that changed.
void pass(bool beforeSleep) {
  const ScreenLockScope scope;
  takeEvents(beforeSleep);
  if (!anyRowChanged()) return;
  std::int32_t left = canvasWidth;
  std::int32_t top = canvasHeight;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  if (scaledRows.empty()) {
    copyChangedRows(left, top, right, bottom);
  } else {
    scaleChangedRows(left, top, right, bottom);
  }
  clearRowMarks();
  if (left < right && top < bottom) {
    pileworkShowRows(canvasPixels.data(), canvasWidth, canvasHeight, left, top, right, bottom);
  }
}

}  // namespace

std::int32_t openScreen(std::int32_t width, std::int32_t height, std::int32_t depth,
                        std::int32_t /*pages*/, std::int32_t /*flags*/,
                        std::int32_t /*refreshRate*/) {
  if (width != ScreenWidth || height != ScreenHeight || depth != ScreenDepth || canvasOpen ||
      pileworkOpenCanvas() == 0) {
    currentErrorCode = IllegalFunctionCall;
    return currentErrorCode;
  }
  {
    const ScreenLockScope scope;
    resetMouseState();
    resetKeyBuffer();
    resizeCanvas(ScreenWidth, ScreenHeight);
  }
  openFrameBuffer();
  {
    // The first frame shows the whole canvas, black as the frame buffer opens.
    const ScreenLockScope scope;
    markAllRowsChanged();
  }
  canvasOpen = true;
  if (!exitStepRegistered) {
    registerExitStep(closeScreen);
    exitStepRegistered = true;
  }
  setPauseWork(pass);
  currentErrorCode = NoFailure;
  return currentErrorCode;
}

void closeScreen() {
  if (!canvasOpen) return;
  // The last frame drawn stays on the page under the word that the game has ended.
  pass(true);
  setPauseWork(nullptr);
  canvasOpen = false;
  closeFrameBuffer();
}

bool windowThreadRunning() { return canvasOpen; }

// The page cuts the player's picture itself, before the game starts: nothing starts ahead.
void startVideoAhead() {}

void endVideoAhead() {}

}  // namespace pilework
