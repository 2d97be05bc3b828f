// The run-time's calls on POSIX systems: the plain sleep, the report's write, the immediate end,
// the exit sequence's deadline, the executable's name and the reading of the picture files.
#include "platform/runtime/system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/standard_streams.h"

namespace pilework {

namespace {

// What the exit sequence's deadline calls; set once before the alarm is armed.
void (*deadlineStep)() = nullptr;

void onAlarm(int /*signal*/) { deadlineStep(); }

// Keeps SIGPIPE from the calling thread until the process ends. A write to a standard error
// whose reader has gone then fails with EPIPE instead of raising a signal whose default action
// would end the process with the wrong status. Only the thread that writes the report calls
// this, right before the process ends, so the signal keeps its default action everywhere else.
void holdPipeSignal() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
}

}  // namespace

void sleepMilliseconds(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

void writeStandardError(const char* bytes, std::size_t size) {
  holdPipeSignal();
  while (size > 0) {
    const ssize_t written = write(reportDescriptor(), bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void endProcessNow(std::int32_t exitCode) { _exit(exitCode); }

void armExitDeadline(std::int32_t milliseconds, void (*onDeadline)()) {
  deadlineStep = onDeadline;
  struct sigaction action = {};
  action.sa_handler = onAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  sigaction(SIGALRM, &action, nullptr);

  // Whichever thread calls endProgram, the alarm must be able to reach it.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);

  itimerval deadline = {};
  deadline.it_value.tv_sec = milliseconds / 1000;
  deadline.it_value.tv_usec = (milliseconds % 1000) * 1000L;
  setitimer(ITIMER_REAL, &deadline, nullptr);
}

std::string executableFileName() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  const std::string_view whole(path.data(), static_cast<std::size_t>(length));
  return std::string(whole.substr(whole.rfind('/') + 1));
}

std::int32_t openRegularFile(const char* fileName, ReadableFile& file) {
  // Opened without waiting, since opening a FIFO would wait for a writer for ever; then only a
  // regular file is read, and O_NONBLOCK changes nothing in reading one.
  const int descriptor = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return FileNotFound;
  struct stat status = {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    close(descriptor);
    return FileIoError;
  }
  file = ReadableFile{descriptor, static_cast<std::uint64_t>(status.st_size)};
  return NoFailure;
}

bool readFileAt(const ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > file.size || out.size() > file.size - offset) return false;
  const auto descriptor = static_cast<int>(file.handle);
  std::size_t done = 0;
  while (done < out.size()) {
    // offset + done <= size, which came from the file's own size, so it fits an off_t.
    const ssize_t got =
        pread(descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // An error, or a file that shrank since its size was taken.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void closeFile(ReadableFile& file) {
  if (file.handle < 0) return;
  close(static_cast<int>(file.handle));
  file.handle = -1;
}

}  // namespace pilework
