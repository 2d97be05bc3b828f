// Presenting: how the frame buffer's changed rows reach the window on the display.
//
// The presenter owns the window surface's use: it takes the surface, copies the rows marked
// changed into it (or, in full screen, into an 800 x 600 picture that is scaled into it), clears
// the marks, and pushes the changed areas to the display. Only the window thread calls it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/field_view.h"
#include "platform/window/sdl_handles.h"

namespace pilework {

class Presenter {
 public:
  // Takes `window`'s surface: black all over, the picture's place for its size, the whole of it
  // to be pushed. False when the window has no usable surface.
  bool attach(SDL_Window* window);

  // Gives the frame buffer back where it was lent and lets go of the surface and the picture.
  // Before the window is destroyed.
  void detach();

  // The surface must be taken afresh before the next copy (a new size, full screen).
  void surfaceChanged() { surfaceStale = true; }

  // Under the lock: every row is copied and the whole surface pushed in the next pass.
  void repaintAll();

  // Where the picture lies in the surface.
  const FieldView& view() const { return fieldPlace; }

  // Under the lock: notes the rows marked changed for the push and copies them into the surface
  // (or the picture); then clears the marks. False when there is nothing to push.
  bool copyChangedRows();

  // Whether the game draws into the surface itself, so that the push must happen under the lock.
  bool drawsInSurface() const { return lent; }

  // Scales the copied rows into the surface when the picture is scaled, then pushes the changed
  // areas to the display.
  void pushRows();

 private:
  // A run of changed frame-buffer rows, first to end (exclusive).
  struct RowSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;
  };

  bool renewSurface();
  bool canLend() const;

  SDL_Window* window = nullptr;      // the window shown in (the window thread owns it)
  SurfaceHandle picture;             // an 800 x 600 copy of the frame buffer, scaled from
  SDL_Surface* surface = nullptr;    // the window's surface (SDL owns it); null until taken
  FieldView fieldPlace;              // where the picture lies in the surface
  bool scaled = false;               // the picture is scaled into the surface, not copied 1:1
  bool surfaceStale = false;         // the surface must be taken afresh
  bool pushWholeSurface = false;     // the next push covers the whole surface, bars included
  bool lent = false;                 // the frame buffer is the surface's own memory: no copy
  std::vector<RowSpan> copiedSpans;  // rows copied in this pass, still to push
  std::vector<SDL_Rect> pushRects;   // surface areas to push
};

}  // namespace pilework
