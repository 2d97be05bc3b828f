// The window's picture on Wayland in shared-memory buffers of our own.
//
// SDL's window surface on Wayland is a texture that a GL renderer draws and presents whole every
// frame. Instead the picture goes into wl_shm buffers of ours, on a surface of ours placed over
// the window's own as a sub-surface: only the changed areas are written and named to the
// compositor, each buffer is written only after the compositor released it, and a frame is
// committed only once the compositor showed the one before (a frame that comes meanwhile waits in
// the frame buffer's row marks, and the newest replaces it). The sub-surface takes no input, so the
// pointer and the keyboard reach SDL's window as before, and SDL's own requests on its surface
// (among them a whole-surface damage after every frame it sees) never touch our buffers. Its
// buffer scale follows the outputs the window is on: SDL follows them for the window's surface
// (its backing's size in pixels), and ours, which lies over exactly that, takes the same scale;
// where the compositor offers a fractional scale and viewports, the buffer has that scale's pixels
// and a viewport shows it at the window's size. (No wl_output of ours is bound: the compositor
// names every binding of the client in the window surface's enter and leave events, which SDL
// reads, and SDL cannot tell a binding of ours that has gone from its own.)
//
// Every request and event goes through an event queue of our own on SDL's connection, so SDL's
// dispatch of its own queue is left as it is; SDL's event pump reads the connection for both, and
// dispatch() hands our queue's events to us. Only the window thread uses it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/buffer_book.h"
#include "platform/window/own_buffers.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;

namespace pilework {

class WaylandSurface final : public OwnBuffers {
 public:
  WaylandSurface();
  ~WaylandSurface() override;
  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;

  // Our surface over `window`'s, sized for it. False (nothing kept) on other drivers and where
  // the compositor lacks shared memory or sub-surfaces: the caller then takes SDL's surface.
  bool open(SDL_Window* window) override;

  // Destroys every object of ours and the queue. A second call does nothing.
  void close() override;

  bool isOpen() const override { return queue != nullptr; }

  // Whether the buffers still have the window's size at the scale of the outputs it is on.
  bool fits(SDL_Window* window) const override;

  // Takes the window's size and the scale afresh: the buffers made from now on have the new size
  // and start black. False when the window's own surface cannot be given its backing.
  bool resize(SDL_Window* window) override;

  // The buffers' size in pixels.
  std::int32_t width() const override { return pixelWidth; }
  std::int32_t height() const override { return pixelHeight; }

  // Outside the lock: hands the compositor's events on our queue to us (releases, frames shown,
  // scales). False when the connection failed.
  bool dispatch() override;

  // Whether events for us wait in our queue, read off the connection by someone else's read:
  // the window thread then passes again before it sleeps.
  bool eventsWaiting() const override;

  // The buffer the next frame is written into, as a surface of the buffers' size (XRGB); null
  // while the compositor has not yet shown the last frame, holds every buffer, or a buffer cannot
  // be made. `book()` says what it lacks.
  SDL_Surface* takeBuffer() override;
  std::int32_t takenBuffer() const override { return taken; }
  BufferBook& book() override { return buffers; }

  // Outside the lock: shows the taken buffer, naming `areas` (in buffer pixels) as what changed.
  bool push(const std::vector<SDL_Rect>& areas) override;

 private:
  friend struct WaylandListeners;
  struct Buffer;
  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void onPreferredScale(void* data, wp_fractional_scale_v1* fractional, std::uint32_t scale);
  static void onRelease(void* data, wl_buffer* buffer);
  static void onFrameDone(void* data, wl_callback* callback, std::uint32_t time);

  std::unique_ptr<Buffer> makeBuffer(std::int32_t bufferWidth, std::int32_t bufferHeight);
  void retireBuffers();

  wl_display* display = nullptr;        // SDL's connection (SDL owns it)
  wl_surface* windowSurface = nullptr;  // SDL's surface of the window (SDL owns it)
  wl_event_queue* queue = nullptr;
  wl_display* displayWrapper = nullptr;  // the display, its requests' objects on our queue
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalManager = nullptr;
  wl_surface* surface = nullptr;  // ours, over the window's
  wl_subsurface* subsurface = nullptr;
  wp_viewport* viewport = nullptr;  // where the compositor has viewports
  wp_fractional_scale_v1* fractional = nullptr;
  std::int32_t fractionalScale = 0;  // the compositor's preferred scale in 120ths; 0: none yet
  wl_callback* frame = nullptr;      // the last commit's frame callback, until it is done

  std::int32_t units[2] = {0, 0};   // the window's size in its units
  std::int32_t fractionalUsed = 0;  // the fractional scale the buffers were sized for; 0: none
  std::int32_t bufferScale = 1;     // the whole scale of the buffers, when no viewport shows them
  bool viewed = false;              // a viewport shows the buffers at the window's size
  std::int32_t pixelWidth = 0;
  std::int32_t pixelHeight = 0;
  std::int32_t windowPixels[2] = {0, 0};  // the size of the window's own surface's backing
  bool geometryChanged = false;           // the next commit sets the buffer scale or viewport
  BufferBook buffers;
  std::vector<std::unique_ptr<Buffer>> made;     // by the book's numbers
  std::vector<std::unique_ptr<Buffer>> retired;  // of an old size, destroyed after the next commit
  std::unique_ptr<Buffer> backing;  // black, under the window's own surface, which must show one
  std::int32_t taken = -1;          // the buffer takeBuffer gave, until the push
};

}  // namespace pilework
