// The window thread's own declarations: the exit step that closes the window, and the window
// policies that need no SDL (the title, the place of the picture in a full-screen window, the
// pointer-inside rule), kept apart so that they can be tested without a display.
//
// openScreen itself is declared with the screen (platform/screen.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pilework {

// The exit step that openScreen registers: asks the window thread to stop and waits a bounded
// time for it to close the window, restore the screen saver and end SDL; then closes the frame
// buffer. On the window thread itself it closes the window there and then. Uses only atomics and
// sleeps while it waits, so it may run in a signal handler that interrupted a holder of the
// screen lock. Returns at once when no window is open.
void closeScreen();

// True from the start of the window thread until it has closed the window.
bool windowThreadRunning();

// The window title: the executable's file name without its directory and without the last "."
// and what follows ("/usr/games/Pilework.exe" gives "Pilework").
std::string windowTitle(std::string_view executablePath);

// Where the 800 x 600 picture lies in a window surface, in surface pixels.
struct FieldView {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The whole surface when it is 800 x 600; otherwise the largest rectangle of the picture's 4:3
// shape that fits, centred, with black bars on the two other sides.
FieldView fieldView(std::int32_t surfaceWidth, std::int32_t surfaceHeight);

// The field position of a window position on the picture shown in `view`.
void windowToField(const FieldView& view, std::int32_t windowX, std::int32_t windowY,
                   std::int32_t& fieldX, std::int32_t& fieldY);

// Whether the pointer counts as inside the field: the window must have the pointer, and it must
// lie on the picture, not on the bars around it; left and top edges in, right and bottom out.
bool pointerInsideField(bool windowHasPointer, const FieldView& view, std::int32_t windowX,
                        std::int32_t windowY);

}  // namespace pilework
