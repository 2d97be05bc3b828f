// The choice of SDL's video driver, and of how the window surface is backed on it.
//
// A non-empty SDL_VIDEODRIVER of the user's is taken as it is, one name or a comma list, less the
// wayland entries that fail the test below. Otherwise only the drivers that put a window on a
// desktop or a console are tried, each set with override priority so that an empty
// SDL_VIDEODRIVER cannot hand the choice back to SDL: Debian's SDL also has drivers that show
// nothing (offscreen, dummy, evdev) and falls back to them when no display can be reached, and the
// game would then run unseen forever.
//
// Wayland is handed to SDL only once a compositor has answered on the connection SDL will make:
// - the client library writes to standard error when it finds no socket, and the failure report
//   must be the only thing the game writes there;
// - SDL's start-up on a socket that is not a working compositor's (one that closes at once,
//   answers with garbage, an X server's, a WAYLAND_SOCKET that names no socket) faults inside
//   SDL_Init, so this test makes one connection and one round trip of its own first. A failed
//   round trip is a display that cannot be used, like a missing socket. The round trip also
//   lists the compositor's globals: SDL's start-up faults where there is no seat, so on such a
//   compositor SDL is given one of ours (seat_stand_in.h). A handed-over connection is SDL's own,
//   which must find nothing of ours on it, so its globals are not listed: SDL is given it through
//   the seat's relay, which adds a seat only where the compositor announces none.
// The X library writes messages of its own to standard error as it connects (the reason that a
// server refused the connection, an extension it lacks), and SDL connects inside SDL_Init:
// standard error points at /dev/null meanwhile. The report has its own copy of the stream, so a
// failure raised meanwhile still reaches it.
//
// A compositor that answered can still end while SDL starts on it, and SDL's start-up does not
// survive every moment of that: it faults when the compositor went before it announced a seat
// (SDL sets up the pointer of a seat it never got) or before the window decorations' plugin got
// the compositor's globals (the plugin destroys, as SDL gives up, objects it never bound). So the
// test's connection stays open until the window's passes begin: the compositor's end hangs it up,
// which tells that loss apart, from any thread and from a signal handler, from a fault of SDL's
// own.
#include "platform/window/video_driver.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/window/seat_stand_in.h"

namespace pilework {

namespace {

// How long the test's round trip may take: a compositor answers in milliseconds, even on a
// loaded machine; one that takes the connection and never answers is given up.
constexpr auto RoundTripLimit = std::chrono::seconds(2);
// How long endCompositorWatch waits for polls under way on other threads, which look once without
// waiting; one that a signal handler interrupted for good leaves the descriptor open instead.
constexpr auto PollsEndLimit = std::chrono::milliseconds(100);

// A copy of the descriptor of the test's connection to the compositor that answered it, kept
// open from the test until the window's passes begin; -1 when there is none. compositorLeft polls
// it from any thread, signal handlers included; pollsUnderWay counts those polls, so that
// endCompositorWatch closes it only when none can still use its number.
std::atomic<int> keptConnection{-1};
std::atomic<int> pollsUnderWay{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Keeps `descriptor` as the kept connection, in place of one kept before.
void keepConnection(int descriptor) {
  endCompositorWatch();
  keptConnection.store(descriptor);
}

// The client library's messages, which SDL's use of the same library shares: dropped, since the
// failure report is the only thing the game writes to standard error.
void dropLibraryMessage(const char* /*format*/, va_list /*arguments*/) {}

// The descriptor that WAYLAND_SOCKET names, when it is a whole number naming an open socket;
// -1 otherwise (the client library would take any number, and SDL fault on what is behind it).
int handedSocket(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || number < 0 || number > 0x7fffffff) return -1;
  const int descriptor = static_cast<int>(number);
  struct stat status = {};
  if (fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) return -1;
  return descriptor;
}

// Whether a Wayland connection can be tried without the client library complaining: a socket
// handed over by the parent, an absolute socket path, or a socket of that name in the user's
// runtime folder.
bool waylandSocketThere() {
  if (const char* handed = std::getenv("WAYLAND_SOCKET")) return handedSocket(handed) >= 0;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  if (*name == '/') return true;
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeFolder == nullptr || *runtimeFolder != '/') return false;
  const std::string socketPath = std::string(runtimeFolder) + "/" + name;
  struct stat status = {};
  return stat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// What the compositor's globals hold of what SDL's start-up needs.
struct Globals {
  bool seat = false;           // a wl_seat: SDL's start-up faults without one
  bool subcompositor = false;  // a wl_subcompositor: the seat's relay needs one to stand in
};

void onGlobal(void* globals, wl_registry* /*registry*/, std::uint32_t /*name*/,
              const char* interface, std::uint32_t /*version*/) {
  auto& seen = *static_cast<Globals*>(globals);
  const std::string_view name = interface;
  if (name == "wl_seat") seen.seat = true;
  if (name == "wl_subcompositor") seen.subcompositor = true;
}

void onGlobalRemove(void* /*globals*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener RegistryListener = {onGlobal, onGlobalRemove};

void onSyncDone(void* done, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
  *static_cast<bool*>(done) = true;
}

constexpr wl_callback_listener SyncListener = {onSyncDone};

// One sync request and its answer on `display`, within RoundTripLimit. False when the
// connection fails, the answer is not the protocol or it does not come in time.
bool roundTrip(wl_display* display) {
  bool done = false;
  wl_callback* sync = wl_display_sync(display);
  if (sync == nullptr) return false;
  wl_callback_add_listener(sync, &SyncListener, &done);
  const auto giveUp = std::chrono::steady_clock::now() + RoundTripLimit;
  pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
  bool failed = false;
  while (!done && !failed) {
    if (wl_display_prepare_read(display) != 0) {
      failed = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      failed = true;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    const int ready =
        left.count() > 0 ? poll(&connection, 1, static_cast<int>(left.count()) + 1) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      // A signal's interruption is no answer; the deadline decides.
      failed = !(ready < 0 && errno == EINTR);
      continue;
    }
    failed = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
  }
  wl_callback_destroy(sync);
  return done && wl_display_get_error(display) == 0;
}

// Whether a compositor answers where SDL's Wayland driver will connect. A handed-over socket is
// tried through a copy of its descriptor: the client library takes WAYLAND_SOCKET out of the
// environment and closes the descriptor when its connection ends, and SDL needs both. The test
// reads its whole answer, so nothing of it is left on the socket for SDL's connection. When the
// compositor answers, a second copy of the connection's descriptor is kept (keptConnection): the
// test's own connection, or SDL's when it was handed over.
bool waylandAnswers() {
  if (!waylandSocketThere()) return false;
  wl_display* display = nullptr;
  int kept = -1;
  const bool handedOver = std::getenv("WAYLAND_SOCKET") != nullptr;
  int handedDescriptor = -1;
  if (const char* handed = std::getenv("WAYLAND_SOCKET")) {
    handedDescriptor = handedSocket(handed);
    const int copy = fcntl(handedDescriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    display = wl_display_connect_to_fd(copy);  // closes the copy also when it fails
    if (display != nullptr) kept = fcntl(handedDescriptor, F_DUPFD_CLOEXEC, 3);
  } else {
    display = wl_display_connect(nullptr);
    if (display != nullptr) kept = fcntl(wl_display_get_fd(display), F_DUPFD_CLOEXEC, 3);
  }
  if (display == nullptr) return false;
  // The globals come before the answer to the round trip. A handed-over connection is SDL's,
  // which must find no registry of ours on it: its globals are not listed.
  Globals globals;
  wl_registry* registry = handedOver ? nullptr : wl_display_get_registry(display);
  if (registry != nullptr) wl_registry_add_listener(registry, &RegistryListener, &globals);
  bool answered = roundTrip(display);
  if (registry != nullptr) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  // Without a seat SDL's start-up faults: SDL is given one of ours, or no compositor at all. A
  // handed-over connection may lack one as well, so SDL is given it through the seat's relay,
  // which adds the seat only where none is announced; where the relay cannot be had, SDL takes
  // the connection itself.
  if (answered && handedOver) {
    standInForSeat(handedDescriptor);
  } else if (answered && !globals.seat) {
    answered = globals.subcompositor && standInForSeat();
  }
  if (answered && kept >= 0) {
    keepConnection(kept);
  } else if (kept >= 0) {
    close(kept);
  }
  return answered;
}

// SDL matches the names in SDL_VIDEODRIVER without regard to case.
bool isWayland(std::string_view driver) {
  constexpr std::string_view Wayland = "wayland";
  if (driver.size() != Wayland.size()) return false;
  for (std::size_t i = 0; i < Wayland.size(); ++i) {
    const char letter = driver[i];
    if (letter != Wayland[i] && letter != Wayland[i] - ('a' - 'A')) return false;
  }
  return true;
}

// The user's comma list of drivers less the wayland entries when no compositor answers; empty
// when nothing is left.
std::string usableDrivers(std::string_view chosen) {
  std::string usable;
  int waylandAnswered = -1;  // not yet tested
  while (!chosen.empty()) {
    const std::size_t comma = chosen.find(',');
    const std::string_view name = chosen.substr(0, comma);
    chosen = comma == std::string_view::npos ? std::string_view{} : chosen.substr(comma + 1);
    if (name.empty()) continue;
    if (isWayland(name)) {
      if (waylandAnswered < 0) waylandAnswered = waylandAnswers() ? 1 : 0;
      if (waylandAnswered == 0) continue;
    }
    if (!usable.empty()) usable += ',';
    usable += name;
  }
  return usable;
}

// Where SDL has a window framebuffer of its own (x11 among them) the window surface is plain
// memory that SDL pushes to the display; otherwise SDL backs it with a texture of a renderer of
// its own. The texture costs many times the processor time and memory to push a frame, so it is
// left only to the drivers that have no framebuffer of their own.
void choosePresentingPath() {
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (isWayland(driver) || driver == "KMSDRM") return;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Standard error pointed at /dev/null for as long as it lives, then given back.
class QuietStandardError {
 public:
  QuietStandardError() : kept(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)) {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
  }
  ~QuietStandardError() {
    if (kept < 0) return;
    dup2(kept, STDERR_FILENO);
    close(kept);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int kept;  // standard error as it was
};

// SDL_Init, with the display libraries' own messages dropped.
bool initQuietly() {
  const QuietStandardError quiet;
  return SDL_Init(SDL_INIT_VIDEO) == 0;
}

bool startDriver() {
  wl_log_set_handler_client(dropLibraryMessage);
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    const std::string usable = usableDrivers(chosen);
    if (usable.empty()) return false;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, usable.c_str(), SDL_HINT_OVERRIDE);
    return initQuietly();
  }
  for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
    if (isWayland(driver) && !waylandAnswers()) continue;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    if (initQuietly()) return true;
    // The next driver's faults are none of the compositor's.
    endCompositorWatch();
  }
  return false;
}

}  // namespace

bool startVideo() {
  const bool started = startDriver();
  dropUnusedSeatStandIn();
  if (!started) return false;
  // A list of drivers can have started one after wayland.
  if (!isWayland(SDL_GetCurrentVideoDriver())) endCompositorWatch();
  choosePresentingPath();
  return true;
}

bool compositorLeft(std::int32_t waitMilliseconds) {
  pollsUnderWay.fetch_add(1);
  const int descriptor = keptConnection.load();
  bool hungUp = false;
  if (descriptor >= 0) {
    // Nothing is asked for and nothing is read (the compositor sends nothing more on a
    // connection that has bound nothing): poll returns on the hang-up alone, or at the deadline.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUp - std::chrono::steady_clock::now());
      pollfd connection = {descriptor, 0, 0};
      const int ready = poll(&connection, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready == 1) {
        hungUp = (connection.revents & (POLLHUP | POLLERR)) != 0;
        break;
      }
      if (ready == 0 || errno != EINTR || left.count() <= 0) break;
    }
  }
  pollsUnderWay.fetch_sub(1);
  return hungUp;
}

void endCompositorWatch() {
  const int descriptor = keptConnection.exchange(-1);
  if (descriptor < 0) return;
  const auto giveUp = std::chrono::steady_clock::now() + PollsEndLimit;
  while (pollsUnderWay.load() != 0) {
    if (std::chrono::steady_clock::now() >= giveUp) return;
    std::this_thread::yield();
  }
  close(descriptor);
}

}  // namespace pilework
