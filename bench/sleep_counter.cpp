// A preloaded counter of the sleeps of a process's main thread, to count frames from outside
// without touching the program: the game pauses once a frame with nanosleep, and a loop of
// std::this_thread::sleep_for sleeps once a round the same way. Every nanosleep or
// clock_nanosleep call that the main thread makes adds one to an unsigned 64-bit count kept in
// the file that SLEEP_COUNT_FILE names (mapped shared, so a reader of the file sees the count as
// it stands); then the call goes on to the C library's own. Calls of other threads are not
// counted. Without SLEEP_COUNT_FILE nothing is counted. It needs the C library alone (no guarded
// statics, linked as needed), so a process it is preloaded into loads nothing more for it: the
// shell and the small tools of a command would otherwise load the C++ library too, and a
// whole-process figure would count that loading.
// Usage: LD_PRELOAD=build/bench/libsleep_counter.so SLEEP_COUNT_FILE=count program
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

std::uint64_t* count = nullptr;

__attribute__((constructor)) void mapCount() {
  const char* path = std::getenv("SLEEP_COUNT_FILE");
  if (path == nullptr) return;
  const int file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  if (ftruncate(file, sizeof(std::uint64_t)) == 0) {
    void* page = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (page != MAP_FAILED) count = static_cast<std::uint64_t*>(page);
  }
  close(file);
}

void countMainThread() {
  if (count != nullptr && gettid() == getpid()) __atomic_fetch_add(count, 1, __ATOMIC_RELAXED);
}

using Nanosleep = int (*)(const timespec*, timespec*);
using ClockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);
Nanosleep originalNanosleep = nullptr;
ClockNanosleep originalClockNanosleep = nullptr;

// The C library's own function, looked up on the first call; threads that race to look it up
// find the same one.
template <typename Function>
Function original(Function& slot, const char* name) {
  Function function = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
  if (function == nullptr) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(&slot, function, __ATOMIC_RELEASE);
  }
  return function;
}

}  // namespace

extern "C" int nanosleep(const timespec* wanted, timespec* left) {
  countMainThread();
  return original(originalNanosleep, "nanosleep")(wanted, left);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* wanted, timespec* left) {
  countMainThread();
  return original(originalClockNanosleep, "clock_nanosleep")(clock, flags, wanted, left);
}
