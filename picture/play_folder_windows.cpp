// The play folder on Windows. A player gives the game a picture by dragging it onto the program
// or a shortcut, or with "Open with", and each arrives as the command line, in UTF-16; Windows
// then starts the game in the picture's folder, so the game's own pictures are found by the
// program's folder, not the working one.
//
// The order of the work is the picture tool's: the file is opened and checked; a file that the
// cache has met unchanged is known by its identity, otherwise it is read whole and its hash names
// its folder, and a folder that holds a whole set is used as it is. Only then is the picture cut
// (picture/make_pieces.h) and stored; a picture that cannot be used leaves nothing behind, not
// even the cache's folders.
#include "picture/play_folder_windows.h"

#include <windows.h>
// The shell's header builds on windows.h.
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "picture/cache.h"
#include "picture/make_pieces.h"
#include "picture/play_folder.h"
#include "picture/play_options.h"
#include "picture/windows_names.h"

namespace pilework {

namespace {

constexpr const wchar_t* MessageTitle = L"Pilework";

std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring workingFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  folder.resize(written < length ? written : 0);
  return folder;
}

std::wstring programFolder() {
  // The longest path Windows has; a shorter buffer would cut a long folder name.
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  return folderOf(std::wstring(path.data(), length));
}

// Whether `folder` holds any of the four pictures' names.
bool holdsAnyPicture(const std::wstring& folder) {
  for (const PieceImageFile& file : PieceImageFiles) {
    const std::wstring path = folder + L"\\" + wideName(file.fileName);
    if (GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}

// Writes `line` whole to the standard stream `stream` (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE), when
// there is one: a windowed program has one only where it was handed one, by a redirection or a
// pipe. False when there is none.
bool writeStandard(DWORD stream, const std::string& line) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  while (done < line.size()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(line.size() - done);
    if (WriteFile(handle, line.data() + done, chunk, &written, nullptr) == 0 || written == 0) {
      break;
    }
    done += written;
  }
  return true;
}

// The answer to --help or --version: on the standard output where there is one, else in a
// message box, since nothing else would show it to a player who typed the option in a command
// prompt, which hands a windowed program no standard streams of its own.
void showAnswer(const std::string& text) {
  if (!writeStandard(STD_OUTPUT_HANDLE, text + "\n")) {
    MessageBoxW(nullptr, wideName(text).c_str(), MessageTitle,
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }
}

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleClose>;

// The set of the picture being played, its files held for the game, which is this process:
// they stay open, so that no prune removes them, until the process ends.
TakenSet heldSet;

// One picture given on the command line, from its opening to its set in the cache.
class PictureStart {
 public:
  PictureStart(const std::wstring& path, std::string& message, void (*cutStarting)())
      : path_(path), systemPath_(systemPath(path)), message_(message), cutStarting_(cutStarting) {}

  int run(std::wstring& folder) {
    if (const int code = open(); code != 0) return code;
    std::string reason;
    PictureCache cache;
    if (!openCache(cache, false, reason)) return failure(CannotCreate, reason);
    // A file the cache has met unchanged is known by its hash without being read again.
    std::string name = rememberedHash(cache, identity_);
    TakenSet set;
    SetFound found = name.empty() ? SetFound::Absent : takeSet(cache, name, set, reason);
    const bool remembered = found == SetFound::Taken;
    if (found == SetFound::Absent) {
      std::unique_ptr<std::uint8_t[]> bytes;
      std::size_t size = 0;
      if (const int code = read(bytes, size); code != 0) return code;
      const std::span<const std::uint8_t> whole(bytes.get(), size);
      name = pictureHash(whole);
      found = takeSet(cache, name, set, reason);
      if (found == SetFound::Absent) {
        // A picture that cannot be used leaves nothing behind, not even the cache's folders.
        PieceFiles files;
        if (const int code = cutPictureFile(whole, name, files, reason, cutStarting_); code != 0) {
          return failure(code, reason);
        }
        bytes.reset();
        if (!openCache(cache, true, reason) || !storeSet(cache, name, files, set, reason)) {
          return failure(CannotCreate, reason);
        }
        found = SetFound::Taken;
      }
    }
    if (found == SetFound::Refused) return failure(CannotCreate, reason);
    if (!remembered) rememberHash(cache, identity_, name);
    folder = wideName(set.folder.path);
    heldSet = std::move(set);
    return 0;
  }

 private:
  int failure(int code, const std::string& reason) {
    message_ = "pilework: " + utf8Name(path_) + ": " + reason;
    return code;
  }

  // Opens the picture file and checks it; on success `file_` is open on it and `identity_` says
  // which file it is. Others may go on reading, writing or renaming the file meanwhile.
  int open() {
    file_.reset(CreateFileW(systemPath_.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file_.get() == INVALID_HANDLE_VALUE) {
      file_.release();
      const DWORD error = GetLastError();
      // A folder cannot be opened as a file here.
      const DWORD attributes = GetFileAttributesW(systemPath_.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failure(NoInput, "Is a directory");
      }
      return failure(NoInput, windowsErrorText(error));
    }
    if (GetFileType(file_.get()) != FILE_TYPE_DISK) return failure(NoInput, "not a regular file");
    if (!identifyFile(reinterpret_cast<std::intptr_t>(file_.get()), identity_)) {
      return failure(NoInput, systemErrorText());
    }
    std::string reason;
    if (const int code = checkFileSize(identity_.size, reason); code != 0) {
      return failure(code, reason);
    }
    return 0;
  }

  // Reads all of the open file into `bytes`, `size` of them. A file that shrinks meanwhile is read
  // as far as it goes; one that grows, as far as it was.
  int read(std::unique_ptr<std::uint8_t[]>& bytes, std::size_t& size) {
    const auto whole = static_cast<std::size_t>(identity_.size);
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(whole);
    size = 0;
    while (size < whole) {
      std::size_t got = 0;
      if (!readSome(reinterpret_cast<std::intptr_t>(file_.get()),
                    {bytes.get() + size, whole - size}, got)) {
        return failure(NoInput, systemErrorText());
      }
      if (got == 0) break;
      size += got;
    }
    file_.reset();
    return 0;
  }

  const std::wstring& path_;  // as the player gave it, for the message
  const std::wstring systemPath_;
  std::string& message_;
  void (*cutStarting_)();
  FileHandle file_;
  FileIdentity identity_;
};

}  // namespace

int findPlayFolder(std::span<const std::wstring> arguments, std::wstring& folder,
                   std::string& message, void (*cutStarting)()) {
  const PlayOptions options = readPlayOptions(arguments);
  if (options.ask != PlayAsk::Play) {
    message = options.text;
    return options.ask == PlayAsk::Usage ? UsageError : 0;
  }
  if (options.pictures.empty()) {
    folder = workingFolder();
    if (folder.empty() || !holdsAnyPicture(folder)) folder = programFolder();
    return 0;
  }
  return PictureStart(options.pictures[0], message, cutStarting).run(folder);
}

std::vector<std::wstring> commandLineArguments() {
  int count = 0;
  LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; words != nullptr && i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  return arguments;
}

int enterPlayFolder(void (*cutStarting)(), void (*refused)()) {
  const std::vector<std::wstring> arguments = commandLineArguments();
  std::wstring folder;
  std::string message;
  int code = findPlayFolder(arguments, folder, message, cutStarting);
  // --help and --version end here, as the pilework command ends before any game.
  if (code == 0 && !message.empty()) {
    showAnswer(message);
    std::exit(0);
  }
  const bool picture = !readPlayOptions(arguments).pictures.empty();
  if (code == 0 && SetCurrentDirectoryW(folder.c_str()) == 0 && picture) {
    message =
        "pilework: cannot enter " + utf8Name(folder) + ": " + windowsErrorText(GetLastError());
    code = CannotCreate;
  }
  // Without a picture a folder that cannot be entered leaves the game where it started, and the
  // game reports the missing pictures itself.
  if (code == 0) return 0;
  if (refused != nullptr) refused();
  writeStandard(STD_ERROR_HANDLE, message + "\n");
  MessageBoxW(nullptr, wideName(message).c_str(), MessageTitle,
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return code;
}

}  // namespace pilework
