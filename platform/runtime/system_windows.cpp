// The run-time's calls on Windows: the plain sleep, the report's write, the immediate end, the
// exit sequence's deadline, the executable's name and the reading of the picture files.
//
// The sleep is Sleep at the system's own timer granularity; the game never changes the system
// timer. Names cross the system boundary in UTF-16 and are UTF-8 inside the game.
#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/standard_streams.h"
#include "platform/runtime/system.h"

namespace pilework {

namespace {

// What the exit sequence's deadline calls, and the deadline's length, set once before the
// watchdog thread starts.
void (*deadlineStep)() = nullptr;
DWORD deadlineMilliseconds = 0;

DWORD WINAPI watchExitDeadline(LPVOID /*unused*/) {
  Sleep(deadlineMilliseconds);
  deadlineStep();
  return 0;
}

HANDLE handleOf(const ReadableFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);  // NOLINT(performance-no-int-to-ptr)
}

// `text` in UTF-16, or empty when it is not valid UTF-8.
std::wstring wideText(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
  wide.pop_back();  // the terminator that the count included
  return wide;
}

std::string utf8Text(std::wstring_view wide) {
  if (wide.empty()) return {};
  const auto wideLength = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

// A process started without a standard stream has no handle for it, and no handle that the game
// opens later becomes one: the report then goes nowhere, and nothing else is written to.
void openClosedStandardStreams() {}

void sleepMilliseconds(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  Sleep(static_cast<DWORD>(milliseconds));
}

void writeStandardError(const char* bytes, std::size_t size) {
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  // A windowed program started from the desktop has no standard error at all.
  if (standardError == nullptr || standardError == INVALID_HANDLE_VALUE) return;
  while (size > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(size < 0x10000 ? size : 0x10000);
    if (WriteFile(standardError, bytes, chunk, &written, nullptr) == 0 || written == 0) return;
    bytes += written;
    size -= written;
  }
}

void endProcessNow(std::int32_t exitCode) {
  // TerminateProcess rather than ExitProcess: no DLL is told to detach, so nothing that another
  // thread holds (the loader's lock, SDL's) can keep the process from ending.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  ExitProcess(static_cast<UINT>(exitCode));
}

void armExitDeadline(std::int32_t milliseconds, void (*onDeadline)()) {
  deadlineStep = onDeadline;
  deadlineMilliseconds = static_cast<DWORD>(milliseconds);
  if (const HANDLE watchdog = CreateThread(nullptr, 0, watchExitDeadline, nullptr, 0, nullptr)) {
    CloseHandle(watchdog);
  }
}

std::string executableFileName() {
  // The longest path Windows has; a shorter buffer would cut a long folder name.
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  const std::wstring_view whole(path.data(), length);
  return utf8Text(whole.substr(whole.find_last_of(L"\\/") + 1));
}

std::int32_t openRegularFile(const char* fileName, ReadableFile& file) {
  const std::wstring name = wideText(fileName);
  if (name.empty()) return FileNotFound;
  // Others may go on reading, writing or renaming the file while it is read.
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened as a file here; it exists but is no picture, as on POSIX.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? FileIoError : FileNotFound;
  }
  LARGE_INTEGER size = {};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileSizeEx(handle, &size) == 0 ||
      size.QuadPart < 0) {
    CloseHandle(handle);
    return FileIoError;
  }
  file = ReadableFile{reinterpret_cast<std::intptr_t>(handle),
                      static_cast<std::uint64_t>(size.QuadPart)};
  return NoFailure;
}

bool readFileAt(const ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > file.size || out.size() > file.size - offset) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = out.size() - done;
    const auto chunk = static_cast<DWORD>(left < 0x100000 ? left : 0x100000);
    DWORD got = 0;
    // An error, or a file that shrank since its size was taken.
    if (ReadFile(handleOf(file), out.data() + done, chunk, &got, &place) == 0 || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

void closeFile(ReadableFile& file) {
  if (file.handle == -1) return;
  CloseHandle(handleOf(file));
  file.handle = -1;
}

}  // namespace pilework
