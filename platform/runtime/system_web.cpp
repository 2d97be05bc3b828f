// The run-time's calls in the browser, where the game is one page of one thread.
//
// The page (platform/window/web/page.js) holds what the desktop's system holds: the files the
// game reads are the page's bytes by name (the shipped pictures it fetched, or the pieces of the
// player's own picture), standard error is the page's report text, and the end of the process is
// the page's end of the game, with its code. The plain sleep gives the page back to the browser:
// the game's stack is put aside (ASYNCIFY) and resumed by a timer, or at an animation frame
// while the canvas has changes to show, and the pause's work runs on either side of it. There is no
// second thread to wait for, so the exit deadline has nothing to do.
#include <emscripten.h>

#include "platform/runtime/runtime.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/standard_streams.h"
#include "platform/runtime/system.h"
#include "platform/runtime/web_pause.h"

// clang-format off
EM_JS(void, pileworkWriteError, (const char* bytes, int size), {
  Module.pileworkPage.writeError(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, pileworkEnd, (int code), { Module.pileworkPage.end(code); });
EM_JS(int, pileworkSleepFor, (int milliseconds), {
  return Module.pileworkPage.sleepFor(milliseconds);
});
// The game's stack is put aside until the page wakes it at an animation frame; the game's end
// in the frames it then runs is taken as the run-time's own timers take it.
EM_JS(void, pileworkWaitForFrame, (), {
  Asyncify.handleSleep(function(wake) {
    Module.pileworkPage.waitForFrame(function() { callUserCallback(wake); });
  });
});
EM_JS(int, pileworkOpenFile, (const char* name), {
  return Module.pileworkPage.openFile(UTF8ToString(name));
});
EM_JS(double, pileworkFileSize, (int handle), { return Module.pileworkPage.fileSize(handle); });
EM_JS(int, pileworkReadFile, (int handle, double offset, unsigned char* out, int size), {
  return Module.pileworkPage.readFile(handle, offset, out, size);
});
// clang-format on

namespace pilework {

namespace {

PauseWork pauseWork = nullptr;  // the window's pass, run on either side of every sleep

void runPauseWork(bool beforeSleep) {
  if (pauseWork != nullptr) pauseWork(beforeSleep);
}

}  // namespace

void setPauseWork(PauseWork work) { pauseWork = work; }

void sleepMilliseconds(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  runPauseWork(true);
  // The page keeps the time: it answers how long to wait by the timer for this sleep to end on
  // its schedule, -3 to wait for the animation frame that ends it (while the canvas has changes
  // to show), -1 for no wait (the sleep's turn is over, or the page runs frames without waiting
  // and the browser had the page lately), or -2 when another game has taken the canvas.
  const int wait = pileworkSleepFor(milliseconds);
  // Another game took the page's canvas: this one ends without a word.
  if (wait == -2) emscripten_force_exit(0);
  if (wait == -3) {
    pileworkWaitForFrame();
  } else if (wait >= 0) {
    emscripten_sleep(static_cast<unsigned>(wait));
  } else {
    return;
  }
  runPauseWork(false);
}

void openClosedStandardStreams() {}

void writeStandardError(const char* bytes, std::size_t size) {
  pileworkWriteError(bytes, static_cast<int>(size));
}

void endProcessNow(std::int32_t exitCode) {
  pileworkEnd(exitCode);
  emscripten_force_exit(exitCode);
  __builtin_unreachable();
}

void armExitDeadline(std::int32_t /*milliseconds*/, void (* /*onDeadline*/)()) {}

std::string executableFileName() { return "pilework"; }

std::int32_t openRegularFile(const char* fileName, ReadableFile& file) {
  const int handle = pileworkOpenFile(fileName);
  if (handle < 0) return FileNotFound;
  file = ReadableFile{handle, static_cast<std::uint64_t>(pileworkFileSize(handle))};
  return NoFailure;
}

bool readFileAt(const ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > file.size || out.size() > file.size - offset) return false;
  return pileworkReadFile(static_cast<int>(file.handle), static_cast<double>(offset), out.data(),
                          static_cast<int>(out.size())) != 0;
}

void closeFile(ReadableFile& file) { file.handle = -1; }

}  // namespace pilework
