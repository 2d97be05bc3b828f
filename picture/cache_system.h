// The operating system's side of the picture cache: the few file-system calls whose form differs
// from one system to another. Each system defines all of them in one file of its own
// (cache_system.cpp for POSIX; a Windows side, cache_system_windows.cpp, defines the same calls
// over its own handles), and the build compiles the one of the system it builds for; cache.cpp
// knows none of them.
//
// Everything below the cache's start folder is reached from an open folder by one name, never by
// a path that the system walks: a name that is a link is reported as Link and never followed, so
// a link planted where a folder or file should be cannot lead a write or a read elsewhere. Names
// and paths are UTF-8; times are nanoseconds since 1970 in UTC. A call that fails leaves the
// system's error for systemErrorText on the same thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pilework {

// An open folder or file as the system names it (a descriptor, a handle), closed with the
// object; -1 is none.
class SystemHandle {
 public:
  SystemHandle() = default;
  explicit SystemHandle(std::intptr_t value) : value_(value) {}
  SystemHandle(SystemHandle&& other) noexcept : value_(other.release()) {}
  SystemHandle& operator=(SystemHandle&& other) noexcept;
  SystemHandle(const SystemHandle&) = delete;
  SystemHandle& operator=(const SystemHandle&) = delete;
  ~SystemHandle() { close(); }

  std::intptr_t get() const { return value_; }
  bool isOpen() const { return value_ != -1; }
  // Gives the handle up without closing it.
  std::intptr_t release() {
    const std::intptr_t value = value_;
    value_ = -1;
    return value;
  }
  void close();

 private:
  std::intptr_t value_ = -1;
};

// An open folder, with its path for messages and for systems whose calls take whole paths.
struct OpenFolder {
  SystemHandle handle;
  std::string path;
};

// What the calls that look a name up report.
enum class FileStatus : std::uint8_t {
  Done,       // opened, made, renamed
  Missing,    // nothing of that name
  Exists,     // a name to be made or renamed onto is taken
  Link,       // a link where a folder or file should be: not followed
  WrongKind,  // a file where a folder should be, or a folder, device or pipe where a file should
  Failed,     // any other error, left for systemErrorText
};

// The text of the error that the latest failed call on this thread left, as a sentence fragment
// ("Permission denied").
std::string systemErrorText();

// Where the cache starts, in `path`: the folder the system keeps its users' caches in
// ($XDG_CACHE_HOME, or ~/.cache, on POSIX; the user's local application data folder on Windows);
// and the name of the game's folder in it, in `gameFolder` ("pilework"; "Pilework" on Windows,
// where that folder holds the game's other data too). False, with `reason` set, when the system
// names no such folder.
bool cacheStart(std::string& path, std::string& gameFolder, std::string& reason);

// The path of `name` in `folder`, for messages.
std::string pathIn(const OpenFolder& folder, const std::string& name);

// Opens the folder at `path`, following links: the start of the cache, which is the player's to
// choose. Made (for the user alone) when it is missing and `create` is set.
FileStatus openStartFolder(const std::string& path, bool create, OpenFolder& folder);

// Opens the folder `name` in `parent`; when it is missing and `create` is set, makes it for the
// user alone first.
FileStatus openFolderIn(const OpenFolder& parent, const std::string& name, bool create,
                        OpenFolder& folder);

// Makes the new folder `name` in `parent`, for the user alone; Exists when the name is taken.
FileStatus makeFolderIn(const OpenFolder& parent, const std::string& name);

// Who may change an open folder: whether the user running this program owns it, and whether
// another user (a group's member included) may add, remove or rename what it holds.
struct FolderAccess {
  bool ownedByUser = false;
  bool writableByOthers = false;
};
bool folderAccess(const OpenFolder& folder, FolderAccess& access);

// Makes the new file `name` in `folder`, for the user alone, open for writing; Exists when the
// name is taken.
FileStatus createFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file);

// Writes all of `bytes`; false on an error.
bool writeAll(const SystemHandle& file, std::span<const std::uint8_t> bytes);

// Waits until what was written to the file is on the disk.
bool flushToDisk(const SystemHandle& file);

// Opens the regular file `name` in `folder` for reading, with its size in bytes.
FileStatus openFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file,
                      std::uint64_t& size);

// Reads what comes next, at most `into.size()` bytes: their count in `got`, 0 at the end; false
// on an error.
bool readSome(std::intptr_t file, std::span<std::uint8_t> into, std::size_t& got);

// Renames `from` in `folder` to `to` in the same folder. A folder is never renamed onto anything
// that exists (Exists); a file replaces a file of that name at once.
FileStatus renameIn(const OpenFolder& folder, const std::string& from, const std::string& to);

// Removes the file or link `name` of `folder` (a link itself, never what it leads to); Missing
// when it is not there.
FileStatus removeFileIn(const OpenFolder& folder, const std::string& name);

// Removes the empty folder `name` of `folder`; a folder that holds anything stays.
FileStatus removeFolderIn(const OpenFolder& folder, const std::string& name);

// One name that a folder holds, what it is, and when it was last changed.
enum class EntryKind : std::uint8_t { Folder, File, Link, Other };
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  std::int64_t changed = 0;  // ns since 1970
};

// The names `folder` holds, without "." and "..", in no particular order.
bool listFolder(const OpenFolder& folder, std::vector<FolderEntry>& entries);

// Sets an open folder's change time, the one listFolder reports, to now.
bool touchFolder(const OpenFolder& folder);

// The time now, in ns since 1970.
std::int64_t timeNow();

// Takes the lock of `folder` that every start of this program shares (`exclusive` false) or
// that one of them holds alone (`exclusive` true), waiting as long as it takes; unlockFolder
// gives it back, and so does closing the folder or the end of the process.
bool lockFolder(const OpenFolder& folder, bool exclusive);
void unlockFolder(const OpenFolder& folder);

// What tells a file the cache has met apart from every other, and a change to it from none:
// the volume and the file's number on it, its size, and when its data and its status were last
// changed (a write, or setting the data's time back, changes the status's time).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t dataChanged = 0;    // ns since 1970
  std::int64_t statusChanged = 0;  // ns since 1970
};
bool identifyFile(std::intptr_t file, FileIdentity& identity);

// A short note (a few dozen bytes of text) kept under `name` in `folder`: writeNote replaces it
// whole and at once; readNote gives "" when there is none.
bool writeNote(const OpenFolder& folder, const std::string& name, const std::string& text);
std::string readNote(const OpenFolder& folder, const std::string& name);

// Marks the file open as `file` in use by the game this process is about to become or start,
// until that game has opened it and closed it again, or has ended; fileInUse sees the mark from
// any process. The handle must stay open until the game starts (startGameIn keeps it).
bool holdForGame(const SystemHandle& file);

// Whether another process holds the file `name` of `folder` with holdForGame. False when the
// file is not there.
bool fileInUse(const OpenFolder& folder, const std::string& name);

// Starts the program `game` with `folder` as its working directory, in place of this process
// where the system can (its exit code, its signals and its report are then the caller's), with
// the handles held by holdForGame. Returns only when the game cannot be started.
void startGameIn(const OpenFolder& folder, const std::string& game);

// Runs `work(argument)` in a process of its own that outlives this one and has no standard
// streams, for work that must wait for others without holding this program up; false when the
// system cannot or the process cannot be made.
bool runDetached(void (*work)(void*), void* argument);

}  // namespace pilework
