// Carries a piece in a window from outside, as a player would: presses button 3 at a point of
// the window, moves the pointer every 10 ms for the given seconds, then lets go. The pointer
// goes back and forth along 40 columns, one row lower on the way back, so that within 800 ms no
// two movements land on the same spot. Events are made with the X server's test extension,
// which the server delivers like the real device's.
// With --from X0 Y0 the button goes down at window position X0, Y0 instead, and the first
// FromSteps movements bring the pointer in a straight line to X, Y, about which it then goes
// back and forth: the piece is carried from where it lay to a place of the scripts' choosing.
// With --watch FILE it also notes, with the monotonic clock's time, one line each in FILE:
//   s NANOSECONDS X Y      a pointer movement to window position X, Y sent to the server
//   m NANOSECONDS X Y      the server's answer to the round trip that follows it: the server has
//                          handled the movement, and so delivered its event to the window's
//                          client, by then (while the button is held the game holds the pointer,
//                          so no other client can be sent the event itself)
//   d NANOSECONDS          an area of the window drawn, as the server's damage reports tell
//                          this second client
// Usage: pointer_driver WINDOW X Y SECONDS [--watch FILE] [--from X0 Y0]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::uint64_t FromSteps = 20;

std::uint64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The window position of movement `step`.
void stepPosition(std::uint64_t step, int x, int y, int& stepX, int& stepY) {
  const auto phase = static_cast<int>(step % 80);
  stepX = x + (phase < 40 ? phase : 79 - phase) - 20;
  stepY = y + (phase < 40 ? 0 : 1);
}

// The window position of movement `step` on the way from (fromX, fromY) to (x, y), 1 to
// FromSteps.
void fromPosition(std::uint64_t step, int fromX, int fromY, int x, int y, int& stepX, int& stepY) {
  const auto share = [step](int from, int to) {
    return from +
           static_cast<int>(static_cast<std::int64_t>(to - from) * static_cast<std::int64_t>(step) /
                            static_cast<std::int64_t>(FromSteps));
  };
  stepX = share(fromX, x);
  stepY = share(fromY, y);
}

}  // namespace

int main(int argc, char** argv) {
  const char* watchPath = nullptr;
  bool from = false;
  int fromX = 0, fromY = 0;
  bool usage = argc < 5;
  for (int i = 5; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--watch") == 0 && i + 1 < argc && watchPath == nullptr) {
      watchPath = argv[++i];
    } else if (std::strcmp(argv[i], "--from") == 0 && i + 2 < argc && !from) {
      from = true;
      fromX = std::atoi(argv[++i]);
      fromY = std::atoi(argv[++i]);
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: pointer_driver WINDOW X Y SECONDS [--watch FILE] [--from X0 Y0]\n");
    return 64;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  FILE* notes = watchPath != nullptr ? std::fopen(watchPath, "w") : nullptr;
  if (watchPath != nullptr && notes == nullptr) return 1;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return 1;
  int damageEvent = 0, damageError = 0;
  if (notes != nullptr) {
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) return 1;
    XDamageCreate(display, window, XDamageReportRawRectangles);
  }
  // Window positions to the screen's, through the window's place on the root window.
  int originX = 0, originY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                        &child);
  const int screen = DefaultScreen(display);
  XTestFakeMotionEvent(display, screen, originX + (from ? fromX : x), originY + (from ? fromY : y),
                       0);
  XTestFakeButtonEvent(display, 3, True, 0);
  XFlush(display);

  const std::uint64_t start = nowNanoseconds();
  const auto end = start + static_cast<std::uint64_t>(seconds * 1e9);
  std::uint64_t nextMove = start + 10000000u;
  std::uint64_t step = 0;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      const std::uint64_t at = nowNanoseconds();
      if (notes == nullptr) continue;
      if (event.type == damageEvent + XDamageNotify) {
        std::fprintf(notes, "d %llu\n", static_cast<unsigned long long>(at));
      }
    }
    const std::uint64_t now = nowNanoseconds();
    if (now >= end) break;
    if (now >= nextMove) {
      int stepX = 0, stepY = 0;
      ++step;
      if (from && step <= FromSteps) {
        fromPosition(step, fromX, fromY, x, y, stepX, stepY);
      } else {
        stepPosition(from ? step - FromSteps : step, x, y, stepX, stepY);
      }
      XTestFakeMotionEvent(display, screen, originX + stepX, originY + stepY, 0);
      XFlush(display);
      if (notes != nullptr) {
        const std::uint64_t sent = nowNanoseconds();
        XSync(display, False);
        std::fprintf(notes, "s %llu %d %d\nm %llu %d %d\n", static_cast<unsigned long long>(sent),
                     stepX, stepY, static_cast<unsigned long long>(nowNanoseconds()), stepX, stepY);
      }
      nextMove += 10000000u;
      continue;
    }
    const auto waitMilliseconds = static_cast<int>((nextMove - now + 999999u) / 1000000u);
    poll(&connection, 1, waitMilliseconds);
  }
  XTestFakeButtonEvent(display, 3, False, 0);
  XCloseDisplay(display);
  if (notes != nullptr) std::fclose(notes);
  return 0;
}
