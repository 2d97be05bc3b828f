// The floor under the game's cost on Wayland, as bench/carry_floor.cpp is on X11: a plain wl_shm
// client with an 800 x 600 window that wakes as often as the game's promises need and does none of
// the game's work. One thread sleeps 10 ms at a time, as the game's frame pause does, and after
// each sleep wakes the other through an eventfd, as the game's unlock of a changed frame does. The
// other thread alone talks to the compositor: it sleeps in poll() on the connection and the
// eventfd, reads and dispatches each event as soon as it comes (a wake-up for every pointer event),
// and for each frame moves a 104 x 113 rectangle one pixel along its way and shows it as a
// careful client does: into one of two buffers that the compositor has released, only the
// rectangle's place and where that buffer last had it copied, the rectangle's place and its place
// in the frame shown before named with damage_buffer, at most one commit a compositor frame (a
// frame callback). Without a pointer it moves the rectangle by itself, as pieces fall.
// Usage: wayland_floor [seconds, default 20] [buffer scale, default 1]
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr int AreaWidth = 104;
constexpr int AreaHeight = 113;
constexpr int Travel = 200;  // pixels the rectangle goes one way before it turns

std::atomic<bool> running{true};

struct Rectangle {
  int x = 0, y = 0, w = 0, h = 0;
};

Rectangle unite(Rectangle a, Rectangle b) {
  if (a.w == 0) return b;
  if (b.w == 0) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool held = false;
  Rectangle drawn;  // where the rectangle is in this buffer's pixels
};

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  bool configured = false;
  bool framePending = false;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    client->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->shell =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && client->seat == nullptr) {
    client->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener RegistryListener = {onGlobal, onGlobalRemove};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
constexpr xdg_wm_base_listener ShellListener = {onPing};

void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
constexpr xdg_surface_listener SurfaceListener = {onSurfaceConfigure};

void onToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) { running.store(false); }
// Bound at version 1: the later events never come.
constexpr xdg_toplevel_listener ToplevelListener = {onToplevelConfigure, onToplevelClose, nullptr,
                                                    nullptr};

// Pointer events are read and dispatched, one wake-up each, and change nothing, as the game's
// change nothing until a frame.
void onEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void onLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void onMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void onButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
constexpr wl_pointer_listener PointerListener = {onEnter, onLeave, onMotion, onButton, onAxis,
                                                 nullptr, nullptr, nullptr,  nullptr,  nullptr};

void onRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }
constexpr wl_buffer_listener BufferListener = {onRelease};

void onFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  static_cast<Client*>(data)->framePending = false;
  wl_callback_destroy(callback);
}
constexpr wl_callback_listener FrameListener = {onFrameDone};

// The game thread's part: the frame pause, then the unlock's wake-up.
void pace(int wakeUp, std::chrono::steady_clock::time_point end) {
  const std::uint64_t one = 1;
  while (running.load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (write(wakeUp, &one, sizeof one) < 0) break;
  }
  running.store(false);
  if (write(wakeUp, &one, sizeof one) < 0) return;
}

bool makeBuffer(Client& client, Buffer& buffer, int width, int height) {
  const int stride = width * 4;
  const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int file = memfd_create("wayland-floor", MFD_CLOEXEC);
  if (file < 0 || ftruncate(file, static_cast<off_t>(bytes)) != 0) return false;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (memory == MAP_FAILED) return false;
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, file, static_cast<std::int32_t>(bytes));
  close(file);
  buffer.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  buffer.pixels = static_cast<std::uint32_t*>(memory);
  wl_buffer_add_listener(buffer.buffer, &BufferListener, &buffer);
  return buffer.buffer != nullptr;
}

// Writes `area` (buffer pixels) of `buffer`: the rectangle where it lies in `shown`, black around.
void paint(Buffer& buffer, int width, Rectangle area, Rectangle shown) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint32_t* row = buffer.pixels + static_cast<std::ptrdiff_t>(y) * width;
    const bool inside = y >= shown.y && y < shown.y + shown.h;
    for (int x = area.x; x < area.x + area.w; ++x) {
      row[x] = inside && x >= shown.x && x < shown.x + shown.w ? 0xFF8040C0u : 0xFF000000u;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
  if (seconds <= 0 || scale < 1 || scale > 4) return 64;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &client);
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.shell == nullptr) return 1;
  xdg_wm_base_add_listener(client.shell, &ShellListener, nullptr);
  if (client.seat != nullptr) {
    client.pointer = wl_seat_get_pointer(client.seat);
    wl_pointer_add_listener(client.pointer, &PointerListener, &client);
  }
  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
  xdg_surface_add_listener(shellSurface, &SurfaceListener, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  xdg_toplevel_add_listener(toplevel, &ToplevelListener, &client);
  xdg_toplevel_set_title(toplevel, "wayland floor");
  xdg_toplevel_set_min_size(toplevel, Width, Height);
  xdg_toplevel_set_max_size(toplevel, Width, Height);
  wl_surface_commit(surface);
  while (!client.configured && wl_display_dispatch(display) >= 0) {
  }
  const int width = Width * scale;
  const int height = Height * scale;
  Buffer buffers[2];
  for (Buffer& buffer : buffers) {
    if (!makeBuffer(client, buffer, width, height)) return 1;
  }
  // The first frame: black all over.
  wl_surface_set_buffer_scale(surface, scale);
  wl_surface_attach(surface, buffers[0].buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, width, height);
  buffers[0].held = true;
  wl_callback_add_listener(wl_surface_frame(surface), &FrameListener, &client);
  client.framePending = true;
  wl_surface_commit(surface);

  const int wakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeUp < 0) return 1;
  std::thread pacer(pace, wakeUp, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  pollfd watched[2] = {{wakeUp, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
  long step = 0;
  Rectangle shown;  // the rectangle in the buffer shown last
  while (running.load()) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    if (poll(watched, 2, -1) <= 0) {
      wl_display_cancel_read(display);
      continue;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) break;
    if ((watched[0].revents & POLLIN) == 0) continue;
    std::uint64_t count = 0;
    if (read(wakeUp, &count, sizeof count) < 0) continue;
    ++step;
    if (client.framePending) continue;
    Buffer* free = !buffers[0].held ? &buffers[0] : !buffers[1].held ? &buffers[1] : nullptr;
    if (free == nullptr) continue;
    const long phase = step % (2 * Travel);
    const int offset = static_cast<int>(phase < Travel ? phase : 2 * Travel - phase);
    const Rectangle place{(100 + offset) * scale, 200 * scale, AreaWidth * scale,
                          AreaHeight * scale};
    paint(*free, width, unite(place, free->drawn), place);
    free->drawn = place;
    const Rectangle damage = unite(place, shown);
    shown = place;
    wl_surface_attach(surface, free->buffer, 0, 0);
    wl_surface_damage_buffer(surface, damage.x, damage.y, damage.w, damage.h);
    wl_callback_add_listener(wl_surface_frame(surface), &FrameListener, &client);
    client.framePending = true;
    free->held = true;
    wl_surface_commit(surface);
  }
  pacer.join();
  wl_display_disconnect(display);
  return 0;
}
