// The window surface on X11 as memory shared with the X server, pushed without waiting for it.
//
// SDL's own X11 window surface waits for the server's reply after every push (its shared image
// may be written again as soon as the push returns). This one is the same kind of shared image,
// but a push only sends the request: the window thread goes on at once, and before the image is
// written again (the next copy) it makes sure the server has read it. The server's events, which
// flow all the time while the player moves the pointer, tell that it has, since each carries the
// number of the latest request that the server handled; only when none came since does it ask
// the server and wait. Only the window thread uses it.
#pragma once

#include <SDL.h>

#include <vector>

namespace pilework {

class SharedSurface {
 public:
  SharedSurface() = default;
  ~SharedSurface() { close(); }
  SharedSurface(const SharedSurface&) = delete;
  SharedSurface& operator=(const SharedSurface&) = delete;

  // An image of `window`'s size for `window`, shown on an X11 display that shares memory with
  // its clients. False (nothing kept) on other drivers, remote displays, or any failure: the
  // caller then takes SDL's own surface.
  bool open(SDL_Window* window);

  // Frees the image, the server's hold on it and the memory. A second call does nothing.
  void close();

  // The surface over the image while open, else null. Its format is SDL_PIXELFORMAT_XRGB8888.
  SDL_Surface* surface() const { return sdlSurface; }

  // Whether the image still has `window`'s size.
  bool fits(SDL_Window* window) const;

  // Before the image is written again: returns once the server has read the latest push.
  void awaitServer();

  // Queues the areas for the server, without waiting; the next flush of the connection (the
  // window thread's wait) sends them. False when the server cannot be asked.
  bool push(const std::vector<SDL_Rect>& areas);

 private:
  void* display = nullptr;            // SDL's X Display (SDL owns it)
  unsigned long drawable = 0;         // the X window
  void* image = nullptr;              // the XImage over the shared memory
  void* context = nullptr;            // the graphics context of the pushes
  void* segment = nullptr;            // the shared segment's description (XShmSegmentInfo)
  SDL_Surface* sdlSurface = nullptr;  // over the image's memory
  unsigned long pushRequest = 0;      // the request number of the latest push
  bool pushPending = false;           // the server may not have read the latest push yet
};

}  // namespace pilework
