// The operating system's side of the run-time: the few calls whose form differs from one system
// to another. Each system defines all of them in one file of its own (system.cpp for POSIX,
// system_windows.cpp) beside its failure handlers (signals.cpp, signals_windows.cpp), and
// the build compiles the pair of the system it builds for; nothing else in the tree knows which.
// The plain sleep (sleep.h) is defined there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pilework {

// Writes `size` bytes to the standard error stream in one write where the system takes it whole,
// whatever the stream leads to (a terminal or console, a pipe, a file); nothing when it leads
// nowhere or its reader has gone. Async-signal-safe; a closed pipe raises no signal.
void writeStandardError(const char* bytes, std::size_t size);

// Ends the process at once with `exitCode`: no exit handlers, no destructors, no stdio flush.
[[noreturn]] void endProcessNow(std::int32_t exitCode);

// Calls `onDeadline` about `milliseconds` from now, on whichever thread the system uses for it
// (a signal handler on the calling thread, a thread of its own), unless the process ended first.
// Called once, by the exit sequence.
void armExitDeadline(std::int32_t milliseconds, void (*onDeadline)());

// The running executable's file name without its folder, in UTF-8 ("pilework", "pilework.exe");
// empty when the system does not say.
std::string executableFileName();

// A regular file open for reading, as the system names it, with its size in bytes.
struct ReadableFile {
  std::intptr_t handle = -1;
  std::uint64_t size = 0;
};

// Opens `fileName` (UTF-8, relative to the working directory) for reading without waiting: 0 for
// a regular file, 2 (file not found) when it cannot be opened, 3 (file I/O error) when what it
// names is not a regular file. On success the caller closes it with closeFile.
std::int32_t openRegularFile(const char* fileName, ReadableFile& file);

// Fills `out` from `offset`; false on an error or when the file holds fewer bytes there.
bool readFileAt(const ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out);

void closeFile(ReadableFile& file);

}  // namespace pilework
