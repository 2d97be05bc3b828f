// Presenting: how the frame buffer's changed rows reach the window on the display.
//
// The presenter owns the window surface's use: under the screen lock it copies the rows marked
// changed into the surface (in full screen it scales them straight from the frame buffer) and
// clears the marks; after the lock is given back it pushes those areas to the display. The
// frame buffer stays the screen's own memory throughout. Only the window thread calls it
// (platform/threads.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/screen/frame_buffer.h"
#include "platform/window/field_view.h"
#include "platform/window/scaler.h"
#include "platform/window/shared_surface.h"
#include "platform/window/wayland_surface.h"

namespace pilework {

class Presenter {
 public:
  // Takes a surface for `window` (on X11 a shared image of our own, on Wayland shared-memory
  // buffers of our own, else SDL's window surface): black all over, the picture's place for its
  // size, the whole of it to be pushed. False when the window has no usable surface.
  bool attach(SDL_Window* window);

  // The same, shown through `buffers` in place of any other surface (tests play the compositor
  // with it). `buffers` must outlive the presenter's use of it, until detach().
  bool attach(SDL_Window* window, OwnBuffers& buffers);

  // Shown through our own Wayland buffers alone, never SDL's surface: for a window made without
  // the EGL surface that SDL's needs (vulkan_stand_in.h). False where the buffers cannot be had.
  bool attachOwnBuffers(SDL_Window* window);

  // Lets go of the surface, before the window is destroyed.
  void detach();

  // The surface must be taken afresh before the next copy (a new size, full screen).
  void surfaceChanged() { surfaceStale = true; }

  // Under the lock: every row is copied and the whole surface pushed in the next pass.
  void repaintAll();

  // Where the picture lies in the surface, in surface pixels.
  const FieldView& view() const { return fieldPlace; }

  // Where the picture lies in the window, in the window's units, which pointer positions use:
  // the surface's place but for a surface with more pixels than the window has units.
  const FieldView& pointerView() const { return pointerPlace; }

  // Under the lock: copies the rows marked changed into the surface, scaled where the picture
  // is, notes the areas they cover and clears the marks. False when there is nothing to push.
  bool copyChangedRows();

  // The surface areas that the next push covers: what copyChangedRows noted.
  const std::vector<SDL_Rect>& areasToPush() const { return pushAreas; }

  // Outside the lock, before a pass takes it: makes sure the display has read the latest push,
  // so that the copy may write the surface again (on X11's shared image this may wait for the
  // server; on Wayland it takes in the compositor's word on the buffers, which the event pump
  // read; elsewhere it does nothing).
  void awaitPush();

  // Whether word from the compositor for our own Wayland buffers waits unread by us: the window
  // thread then passes again before it sleeps.
  bool displayWordWaiting() const { return useWayland && own->eventsWaiting(); }

  // Whether the picture goes through our own Wayland buffers.
  bool ownWaylandBuffers() const { return useWayland; }

  // Outside the lock: pushes the noted areas to the display.
  void pushRows();

  // True after a copy or push failed, until the next copy has taken the surface afresh.
  bool surfaceLost() const { return surfaceStale; }

 private:
  bool renewSurface();
  bool surfaceFits();
  bool copyIntoBuffer();
  bool copyRows(std::int32_t first, std::int32_t end, ColumnSpan columns);
  bool scaleRows(std::int32_t first, std::int32_t end, ColumnSpan changed);
  SDL_Rect areaShowing(std::int32_t first, std::int32_t end, ColumnSpan columns) const;

  SDL_Window* window = nullptr;  // the window shown in (the window thread owns it)
  SDL_Surface* surface =
      nullptr;                 // the window's surface (SDL or `shared` owns it); null until taken
  SharedSurface shared;        // on X11, the surface that is pushed without a wait
  bool useShared = false;      // the surface is `shared`'s, not SDL's
  WaylandSurface wayland;      // on Wayland, buffers of our own
  OwnBuffers* own = &wayland;  // the buffers of our own in use: `wayland`, or a test's
  bool useWayland = false;     // the surface is the buffer taken from `own`, not SDL's
  bool ownOnly = false;        // `own` alone may show the window: SDL's surface is no fallback
  FieldView fieldPlace;        // where the picture lies in the surface
  FieldView pointerPlace;      // where it lies in the window's units
  bool scaled = false;         // the picture is scaled into the surface, not copied 1:1
  bool surfaceStale = false;   // the surface must be taken afresh
  bool pushWholeSurface = false;    // the next push covers the whole surface, bars included
  std::vector<SDL_Rect> pushAreas;  // surface areas copied since the last push
  // Only while scaled: the scaler for the picture's size and, for surfaces of another format than
  // XRGB or ARGB, one picture row before its conversion.
  SharpScaler scaler;
  std::vector<std::uint32_t> scaledRow;
};

}  // namespace pilework
