// The floor under the game's cost while a piece is carried: an 800 x 600 window that wakes as
// often as the game's promises need while the pointer moves and the frame changes, and does none
// of the game's work. One thread sleeps 10 ms at a time, as the game's frame pause does, and
// after each sleep wakes the other through an eventfd, as the game's unlock of a changed frame
// does. The other thread alone talks to the X server: it sleeps in poll() on the connection and
// the eventfd, reads each event as soon as it comes (a wake-up for every movement of the
// pointer), and for each frame pushes one area from a shared image without waiting for the
// server's answer: by default the size of what the game pushes while it carries its first piece
// (104 x 113), the piece's place and its place a frame before, a pixel apart.
// Usage: carry_floor [seconds, default 20] [area width, default 105] [area height, default 114]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

std::atomic<bool> running{true};

// The game thread's part: the frame pause, then the unlock's wake-up.
void pace(int wakeUp, std::chrono::steady_clock::time_point end) {
  const std::uint64_t one = 1;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (write(wakeUp, &one, sizeof one) < 0) break;
  }
  running.store(false);
  if (write(wakeUp, &one, sizeof one) < 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int areaWidth = argc > 2 ? std::atoi(argv[2]) : 105;
  const int areaHeight = argc > 3 ? std::atoi(argv[3]) : 114;
  if (areaWidth <= 0 || areaWidth > Width || areaHeight <= 0 || areaHeight > Height) return 64;
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr || XShmQueryExtension(display) != True) return 1;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, Width, Height, 0, 0, 0);
  XStoreName(display, window, "carry floor");
  XSelectInput(display, window,
               ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                   EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask);
  XMapWindow(display, window);

  XShmSegmentInfo segment{};
  XImage* const image = XShmCreateImage(display, DefaultVisual(display, screen),
                                        static_cast<unsigned>(DefaultDepth(display, screen)),
                                        ZPixmap, nullptr, &segment, Width, Height);
  if (image == nullptr) return 1;
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * Height,
                         IPC_CREAT | 0600);
  if (segment.shmid < 0) return 1;
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) return 1;
  segment.readOnly = False;
  if (XShmAttach(display, &segment) != True) return 1;
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  const GC context = XCreateGC(display, window, 0, nullptr);

  const int wakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeUp < 0) return 1;
  std::thread pacer(pace, wakeUp, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  pollfd watched[2] = {{wakeUp, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
  while (running.load()) {
    XFlush(display);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (poll(watched, 2, -1) <= 0) continue;
    if ((watched[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      if (read(wakeUp, &count, sizeof count) < 0) continue;
      XShmPutImage(display, window, context, image, 0, 0, 0, 0, static_cast<unsigned>(areaWidth),
                   static_cast<unsigned>(areaHeight), False);
    }
  }
  pacer.join();
  XCloseDisplay(display);
  return 0;
}
