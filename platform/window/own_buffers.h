// What the presenter asks of buffers of its own that a compositor shows: on Wayland our wl_shm
// buffers (wayland_surface.h); in tests, memory that the test shows and releases as a compositor
// would. Only the window thread uses them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/window/buffer_book.h"

namespace pilework {

class OwnBuffers {
 public:
  virtual ~OwnBuffers() = default;

  // Buffers for `window`, sized for it. False (nothing kept) where there can be none.
  virtual bool open(SDL_Window* window) = 0;
  // Lets go of every buffer. A second call does nothing.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  // Whether the buffers still have the size that `window` needs.
  virtual bool fits(SDL_Window* window) const = 0;
  // Takes the size afresh: buffers made from now on have it and start black.
  virtual bool resize(SDL_Window* window) = 0;
  // The buffers' size in pixels.
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;

  // Outside the lock: takes in the compositor's word (buffers released, the last frame shown).
  // False when the connection failed.
  virtual bool dispatch() = 0;
  // Whether such word waits unread.
  virtual bool eventsWaiting() const = 0;

  // Under the lock: the buffer the next frame is written into, as a surface (XRGB) of the
  // buffers' size; null while the last frame is not yet shown or no buffer is free. book() says
  // what the buffer lacks; takenBuffer() is its number.
  virtual SDL_Surface* takeBuffer() = 0;
  virtual std::int32_t takenBuffer() const = 0;
  virtual BufferBook& book() = 0;

  // Outside the lock: shows the taken buffer, naming `areas` (buffer pixels) as what changed.
  virtual bool push(const std::vector<SDL_Rect>& areas) = 0;
};

}  // namespace pilework
