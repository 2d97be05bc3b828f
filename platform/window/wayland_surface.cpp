// Our wl_shm buffers on a sub-surface over SDL's window surface.
//
// The window's own surface must show a buffer for the sub-surface to be shown at all: it gets one
// black buffer of the size SDL gives its backing (SDL keeps setting that surface's buffer scale
// and viewport for that size), committed once for each size and never written; ours covers it
// whole and is opaque, so the compositor never needs to read it. The buffers of ours are made as
// they are first needed, each in its own memory file, black from the start.
#include "platform/window/wayland_surface.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace pilework {

namespace {

// Destroys an object of ours on the compositor, if there is one, and forgets it.
template <typename Proxy>
void release(Proxy*& proxy, void (*destroy)(Proxy*)) {
  if (proxy != nullptr) destroy(proxy);
  proxy = nullptr;
}

// Scales beyond this are taken as this, in 120ths: eight times over is more than any output has.
constexpr std::int32_t LargestScale = 8 * 120;
// The compositor's protocol version used: damage_buffer needs its fourth.
constexpr std::uint32_t CompositorVersion = 4;

// Round half up of value * scale / 120, in 64 bits.
std::int32_t scaled(std::int32_t value, std::int32_t scale) {
  return static_cast<std::int32_t>((std::int64_t{value} * scale + 60) / 120);
}

// The window's size in units and its backing's in pixels, as SDL has them now.
struct WindowSizes {
  int width = 0;
  int height = 0;
  int backingWidth = 0;
  int backingHeight = 0;
};

WindowSizes sizesOf(SDL_Window* window) {
  WindowSizes sizes;
  SDL_GetWindowSize(window, &sizes.width, &sizes.height);
  SDL_GetWindowSizeInPixels(window, &sizes.backingWidth, &sizes.backingHeight);
  return sizes;
}

}  // namespace

// One wl_shm buffer and its memory, mapped for the whole of its life.
struct WaylandSurface::Buffer {
  WaylandSurface* owner = nullptr;
  std::int32_t index = -1;  // the book's number; -1 once retired
  wl_buffer* buffer = nullptr;
  void* memory = nullptr;
  std::size_t bytes = 0;
  SDL_Surface* view = nullptr;  // over `memory`

  ~Buffer() {
    if (view != nullptr) SDL_FreeSurface(view);
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (memory != nullptr) munmap(memory, bytes);
  }
};

// The listeners of our objects; each hands its events to the WaylandSurface in its user data.
struct WaylandListeners {
  static constexpr wl_registry_listener registry = {WaylandSurface::onGlobal,
                                                    WaylandSurface::onGlobalRemove};
  static constexpr wp_fractional_scale_v1_listener fractional = {WaylandSurface::onPreferredScale};
  static constexpr wl_buffer_listener buffer = {WaylandSurface::onRelease};
  static constexpr wl_callback_listener frame = {WaylandSurface::onFrameDone};
};

WaylandSurface::WaylandSurface() = default;

WaylandSurface::~WaylandSurface() { close(); }

bool WaylandSurface::open(SDL_Window* window) {
  close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr || info.info.wl.surface == nullptr) {
    return false;
  }
  display = info.info.wl.display;
  windowSurface = info.info.wl.surface;
  queue = wl_display_create_queue(display);
  displayWrapper =
      queue != nullptr ? static_cast<wl_display*>(wl_proxy_create_wrapper(display)) : nullptr;
  if (displayWrapper == nullptr) {
    close();
    return false;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(displayWrapper), queue);
  registry = wl_display_get_registry(displayWrapper);
  // One round trip on our queue brings the globals.
  if (registry == nullptr ||
      wl_registry_add_listener(registry, &WaylandListeners::registry, this) != 0 ||
      wl_display_roundtrip_queue(display, queue) < 0 || compositor == nullptr ||
      subcompositor == nullptr || shm == nullptr) {
    close();
    return false;
  }
  surface = wl_compositor_create_surface(compositor);
  if (surface == nullptr) {
    close();
    return false;
  }
  subsurface = wl_subcompositor_get_subsurface(subcompositor, surface, windowSurface);
  if (subsurface == nullptr) {
    close();
    return false;
  }
  // Our commits show at once, not with the window surface's next commit.
  wl_subsurface_set_desync(subsurface);
  // An empty input region: the pointer goes through to SDL's surface below.
  if (wl_region* none = wl_compositor_create_region(compositor)) {
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
  }
  // Where the compositor has viewports: a fractional scale of its own, else SDL's fractional size.
  if (viewporter != nullptr) {
    viewport = wp_viewporter_get_viewport(viewporter, surface);
    if (fractionalManager != nullptr) {
      fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager, surface);
    }
    if (fractional != nullptr) {
      wp_fractional_scale_v1_add_listener(fractional, &WaylandListeners::fractional, this);
    }
  }
  if (!resize(window)) {
    close();
    return false;
  }
  return true;
}

void WaylandSurface::close() {
  if (queue == nullptr) return;
  taken = -1;
  made.clear();
  retired.clear();
  buffers.reset();
  release(frame, wl_callback_destroy);
  release(fractional, wp_fractional_scale_v1_destroy);
  fractionalScale = 0;
  release(viewport, wp_viewport_destroy);
  release(subsurface, wl_subsurface_destroy);
  release(surface, wl_surface_destroy);
  // The window's surface keeps the backing attached: taking it away would unmap the window, which
  // then could show nothing until the compositor configured it again. Its content, black, is left
  // to whatever replaces it (SDL's own surface, or the window's end).
  backing.reset();
  release(fractionalManager, wp_fractional_scale_manager_v1_destroy);
  release(viewporter, wp_viewporter_destroy);
  release(shm, wl_shm_destroy);
  release(subcompositor, wl_subcompositor_destroy);
  release(compositor, wl_compositor_destroy);
  release(registry, wl_registry_destroy);
  if (displayWrapper != nullptr) wl_proxy_wrapper_destroy(displayWrapper);
  displayWrapper = nullptr;
  wl_display_flush(display);
  wl_event_queue_destroy(queue);
  queue = nullptr;
  display = nullptr;
  windowSurface = nullptr;
  units[0] = units[1] = 0;
  pixelWidth = pixelHeight = 0;
  windowPixels[0] = windowPixels[1] = 0;
}

void WaylandSurface::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                              const char* interface, std::uint32_t version) {
  auto* const self = static_cast<WaylandSurface*>(data);
  const auto bind = [&](const wl_interface* kind, std::uint32_t wanted) {
    return wl_registry_bind(registry, name, kind, std::min(version, wanted));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= CompositorVersion &&
      self->compositor == nullptr) {
    self->compositor =
        static_cast<wl_compositor*>(bind(&wl_compositor_interface, CompositorVersion));
  } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
             self->subcompositor == nullptr) {
    self->subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && self->shm == nullptr) {
    self->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 &&
             self->viewporter == nullptr) {
    self->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
             self->fractionalManager == nullptr) {
    self->fractionalManager = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  }
}

void WaylandSurface::onGlobalRemove(void* /*data*/, wl_registry* /*registry*/,
                                    std::uint32_t /*name*/) {}

void WaylandSurface::onPreferredScale(void* data, wp_fractional_scale_v1* /*fractional*/,
                                      std::uint32_t scale) {
  static_cast<WaylandSurface*>(data)->fractionalScale =
      static_cast<std::int32_t>(std::clamp<std::uint32_t>(scale, 120, LargestScale));
}

void WaylandSurface::onRelease(void* data, wl_buffer* /*buffer*/) {
  auto* const buffer = static_cast<Buffer*>(data);
  if (buffer->index >= 0) buffer->owner->buffers.noteReleased(buffer->index);
}

void WaylandSurface::onFrameDone(void* data, wl_callback* callback, std::uint32_t /*time*/) {
  auto* const self = static_cast<WaylandSurface*>(data);
  wl_callback_destroy(callback);
  if (self->frame == callback) self->frame = nullptr;
}

bool WaylandSurface::fits(SDL_Window* window) const {
  const auto [width, height, backingWidth, backingHeight] = sizesOf(window);
  const std::int32_t fractionalWanted = viewport != nullptr ? fractionalScale : 0;
  return width == units[0] && height == units[1] && backingWidth == windowPixels[0] &&
         backingHeight == windowPixels[1] && fractionalWanted == fractionalUsed;
}

bool WaylandSurface::resize(SDL_Window* window) {
  const auto [width, height, backingWidth, backingHeight] = sizesOf(window);
  if (width <= 0 || height <= 0 || backingWidth <= 0 || backingHeight <= 0) return false;
  // The window's own surface shows a black buffer of its backing's size.
  if (backingWidth != windowPixels[0] || backingHeight != windowPixels[1] || backing == nullptr) {
    std::unique_ptr<Buffer> black = makeBuffer(backingWidth, backingHeight);
    if (black == nullptr) return false;
    wl_surface_attach(windowSurface, black->buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(windowSurface)) >= 4) {
      wl_surface_damage_buffer(windowSurface, 0, 0, backingWidth, backingHeight);
    } else {
      wl_surface_damage(windowSurface, 0, 0, width, height);
    }
    wl_surface_commit(windowSurface);
    backing = std::move(black);  // the old one goes after the commit that replaced it
    windowPixels[0] = backingWidth;
    windowPixels[1] = backingHeight;
  }
  units[0] = width;
  units[1] = height;
  fractionalUsed = viewport != nullptr ? fractionalScale : 0;
  const bool wholeScale = backingWidth % width == 0 && backingHeight % height == 0 &&
                          backingWidth / width == backingHeight / height;
  if (fractionalUsed > 0) {
    // The compositor's own fractional scale.
    pixelWidth = std::max(scaled(width, fractionalUsed), 1);
    pixelHeight = std::max(scaled(height, fractionalUsed), 1);
    bufferScale = 1;
    viewed = true;
  } else if (wholeScale) {
    pixelWidth = backingWidth;
    pixelHeight = backingHeight;
    bufferScale = backingWidth / width;
    viewed = false;
  } else if (viewport != nullptr) {
    // The fractional size SDL made its backing from the outputs' sizes.
    pixelWidth = backingWidth;
    pixelHeight = backingHeight;
    bufferScale = 1;
    viewed = true;
  } else {
    // Without viewports only a whole scale can be told: the compositor scales the rest.
    pixelWidth = width;
    pixelHeight = height;
    bufferScale = 1;
    viewed = false;
  }
  retireBuffers();
  geometryChanged = true;
  return true;
}

void WaylandSurface::retireBuffers() {
  for (std::unique_ptr<Buffer>& buffer : made) {
    buffer->index = -1;
    retired.push_back(std::move(buffer));
  }
  made.clear();
  buffers.reset();
  taken = -1;
}

std::unique_ptr<WaylandSurface::Buffer> WaylandSurface::makeBuffer(std::int32_t bufferWidth,
                                                                   std::int32_t bufferHeight) {
  const std::int64_t stride = std::int64_t{bufferWidth} * 4;
  const std::int64_t bytes = stride * bufferHeight;
  if (bufferWidth <= 0 || bufferHeight <= 0 || stride > 0x7fffffff || bytes > 0x7fffffff) {
    return nullptr;
  }
  const int file = memfd_create("pilework-frame", MFD_CLOEXEC);
  if (file < 0) return nullptr;
  auto buffer = std::make_unique<Buffer>();
  buffer->owner = this;
  buffer->bytes = static_cast<std::size_t>(bytes);
  void* memory = MAP_FAILED;
  if (ftruncate(file, static_cast<off_t>(bytes)) == 0) {
    memory = mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  }
  wl_shm_pool* const pool = memory != MAP_FAILED
                                ? wl_shm_create_pool(shm, file, static_cast<std::int32_t>(bytes))
                                : nullptr;
  ::close(file);  // the pool has its own copy
  if (memory == MAP_FAILED) return nullptr;
  buffer->memory = memory;
  if (pool == nullptr) return nullptr;
  buffer->buffer =
      wl_shm_pool_create_buffer(pool, 0, bufferWidth, bufferHeight,
                                static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  if (buffer->buffer == nullptr) return nullptr;
  wl_buffer_add_listener(buffer->buffer, &WaylandListeners::buffer, buffer.get());
  buffer->view = SDL_CreateRGBSurfaceWithFormatFrom(
      memory, bufferWidth, bufferHeight, 32, static_cast<int>(stride), SDL_PIXELFORMAT_XRGB8888);
  if (buffer->view == nullptr) return nullptr;
  return buffer;
}

bool WaylandSurface::dispatch() {
  if (queue == nullptr) return true;
  return wl_display_dispatch_queue_pending(display, queue) >= 0;
}

bool WaylandSurface::eventsWaiting() const {
  if (queue == nullptr) return false;
  // Preparing a read fails while the queue holds events; a prepared one is given up at once.
  if (wl_display_prepare_read_queue(display, queue) != 0) return true;
  wl_display_cancel_read(display);
  return false;
}

SDL_Surface* WaylandSurface::takeBuffer() {
  taken = -1;
  if (queue == nullptr || frame != nullptr) return nullptr;
  const std::int32_t next = buffers.nextBuffer();
  if (next < 0) return nullptr;
  if (next == buffers.count()) {
    std::unique_ptr<Buffer> buffer = makeBuffer(pixelWidth, pixelHeight);
    if (buffer == nullptr) return nullptr;
    buffer->index = next;
    made.push_back(std::move(buffer));
    buffers.added();
  }
  taken = next;
  return made[static_cast<std::size_t>(next)]->view;
}

bool WaylandSurface::push(const std::vector<SDL_Rect>& areas) {
  if (queue == nullptr || taken < 0) return false;
  if (geometryChanged) {
    wl_surface_set_buffer_scale(surface, bufferScale);
    if (viewport != nullptr) {
      wp_viewport_set_destination(viewport, viewed ? units[0] : -1, viewed ? units[1] : -1);
    }
    if (wl_region* opaque = wl_compositor_create_region(compositor)) {
      wl_region_add(opaque, 0, 0, units[0], units[1]);
      wl_surface_set_opaque_region(surface, opaque);
      wl_region_destroy(opaque);
    }
    geometryChanged = false;
  }
  wl_surface_attach(surface, made[static_cast<std::size_t>(taken)]->buffer, 0, 0);
  for (const SDL_Rect& area : areas)
    wl_surface_damage_buffer(surface, area.x, area.y, area.w, area.h);
  frame = wl_surface_frame(surface);
  if (frame != nullptr) wl_callback_add_listener(frame, &WaylandListeners::frame, this);
  wl_surface_commit(surface);
  buffers.noteAttached(taken);
  taken = -1;
  // The buffers of an old size go once the new one has replaced them.
  retired.clear();
  return true;
}

}  // namespace pilework
