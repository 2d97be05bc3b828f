// A preloaded probe that notes, from outside the game's own code, when the game reaches three
// points, each with the monotonic clock's time in nanoseconds, into a file that
// TIMING_PROBE_FILE names (mapped shared; read after the run by bench/latency.sh):
//  - 'm' x y: the window thread takes a pointer-movement event out of SDL (SDL_PeepEvents, which
//    the game calls through SDL's exported function), with its window position;
//  - 'r': the first poll() or sleep that thread starts after such an event: its pass has let go
//    of the screen lock by then, so a poll of the game can see the movement (SDL's own poll calls
//    go through the C library too, and one of them, the wait for the X server's reply after a
//    push, may come first: that is after the lock too);
//  - 'u': the main thread starts a sleep (the game's pause, right after the unlock of a frame);
//  - 'a' and 'b': a push through SDL's own window surface (SDL_UpdateWindowSurfaceRects) begins
//    and returns.
// Without TIMING_PROBE_FILE nothing is noted.
// Usage: LD_PRELOAD=build/bench/libtiming_probe.so TIMING_PROBE_FILE=file program
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

struct Note {
  std::uint64_t nanoseconds;
  std::int32_t kind;  // 'm', 'r' or 'u'
  std::int32_t x, y;
  std::int32_t spare;
};

// The file: a count of notes, then the notes.
constexpr std::uint64_t MaxNotes = 1u << 20;
struct NoteFile {
  std::uint64_t count;
  std::uint64_t spare;
  Note notes[MaxNotes];
};

NoteFile* file = nullptr;
thread_local bool movementUnseen = false;  // this thread took a movement and has not polled yet

__attribute__((constructor)) void mapFile() {
  const char* path = std::getenv("TIMING_PROBE_FILE");
  if (path == nullptr) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(NoteFile)) == 0) {
    void* page = mmap(nullptr, sizeof(NoteFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) file = static_cast<NoteFile*>(page);
  }
  close(fd);
}

void note(std::int32_t kind, std::int32_t x = 0, std::int32_t y = 0) {
  if (file == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t index = __atomic_fetch_add(&file->count, 1, __ATOMIC_RELAXED);
  if (index >= MaxNotes) return;
  file->notes[index] = {static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                            static_cast<std::uint64_t>(now.tv_nsec),
                        kind, x, y, 0};
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 minType,
                              Uint32 maxType) {
  static const auto original =
      next<int (*)(SDL_Event*, int, SDL_eventaction, Uint32, Uint32)>("SDL_PeepEvents");
  const int taken = original(events, count, action, minType, maxType);
  if (action == SDL_GETEVENT) {
    for (int i = 0; i < taken; ++i) {
      if (events[i].type == SDL_MOUSEMOTION) {
        note('m', events[i].motion.x, events[i].motion.y);
        movementUnseen = true;
      }
    }
  }
  return taken;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static const auto original =
      next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  note('a');
  const int result = original(window, rects, count);
  note('b');
  return result;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto original = next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (movementUnseen) {
    movementUnseen = false;
    note('r');
  }
  return original(fds, count, timeout);
}

extern "C" int nanosleep(const timespec* wanted, timespec* left) {
  static const auto original = next<int (*)(const timespec*, timespec*)>("nanosleep");
  if (gettid() == getpid()) note('u');
  return original(wanted, left);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* wanted, timespec* left) {
  static const auto original =
      next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  if (movementUnseen) {
    movementUnseen = false;
    note('r');
  }
  return original(clock, flags, wanted, left);
}

// The window layer's own X calls, which the game makes through the X libraries it links (SDL's
// go through handles of its own and are not seen): 'x' when a push of the shared image is made
// (its request goes out with the flush of the wait that follows, a few microseconds later), 's'
// when the window thread waits for the server's reply before writing the image again.
extern "C" int XShmPutImage(void* display, unsigned long drawable, void* context, void* image,
                            int sourceX, int sourceY, int targetX, int targetY, unsigned width,
                            unsigned height, int sendEvent) {
  static const auto original = next<int (*)(void*, unsigned long, void*, void*, int, int, int, int,
                                            unsigned, unsigned, int)>("XShmPutImage");
  note('x');
  return original(display, drawable, context, image, sourceX, sourceY, targetX, targetY, width,
                  height, sendEvent);
}

extern "C" int XSync(void* display, int discard) {
  static const auto original = next<int (*)(void*, int)>("XSync");
  if (gettid() != getpid()) note('s');
  return original(display, discard);
}
