// The cache's file-system calls on Windows. The cache starts in the user's local application
// data folder (SHGetKnownFolderPath), in Pilework\pictures. Names cross the system boundary in
// UTF-16; paths are whole, since Windows opens by path, in the form without MAX_PATH's limit
// (systemPath), and every name below the start is opened without following a reparse point
// (FILE_FLAG_OPEN_REPARSE_POINT): a link or a junction where a folder or file should be is
// reported as Link and never followed.
//
// A set's pieces are held for the game by their open handles alone: they are opened for reading
// with sharing for reading only, so no other process can delete, rename or write them while they
// are open, and fileInUse asks for the right to delete a file, which any such handle refuses.
// On Windows the game is this process (the play folder is chosen in its own main), so the
// handles stay open until it ends, and startGameIn is not used by the game. The lock of a folder
// is a byte range of a file "lock" in it, which the system gives back when the process ends.
#include <windows.h>
// The shell's and the security headers build on windows.h.
#include <aclapi.h>
#include <shlobj.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/cache_system.h"
#include "picture/windows_names.h"

namespace pilework {

namespace {

// The error of the latest call that failed on this thread.
thread_local DWORD lastError = 0;

FileStatus failed() {
  lastError = GetLastError();
  return FileStatus::Failed;
}

HANDLE handleOf(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}
HANDLE handleOf(const SystemHandle& handle) { return handleOf(handle.get()); }

// A path for the file calls, in the form that takes any length.
std::wstring wide(const std::string& path) { return systemPath(wideName(path)); }

// 100 ns since 1601 into ns since 1970.
std::int64_t nanoseconds(std::uint64_t fileTime) {
  constexpr std::uint64_t From1601To1970 = 116'444'736'000'000'000ULL;
  return (static_cast<std::int64_t>(fileTime) - static_cast<std::int64_t>(From1601To1970)) * 100;
}
std::int64_t nanoseconds(const FILETIME& time) {
  return nanoseconds((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// READ_CONTROL, for the folder's owner (folderAccess).
constexpr DWORD FolderAccessRights =
    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What is at `path`, not following a reparse point: Missing, Link, WrongKind (not `folder` as
// asked) or Done.
FileStatus kindAt(const std::wstring& path, bool folder) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    lastError = error;
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileStatus::Missing
                                                                          : FileStatus::Failed;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileStatus::Link;
  if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
    lastError = folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    return FileStatus::WrongKind;
  }
  return FileStatus::Done;
}

FileStatus openFolderAt(const std::wstring& path, OpenFolder& folder) {
  const FileStatus kind = kindAt(path, true);
  if (kind != FileStatus::Done) return kind;
  const HANDLE handle =
      CreateFileW(path.c_str(), FolderAccessRights, ShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed();
  // Checked again on the handle: the name may have been replaced by a link meanwhile.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    return FileStatus::Link;
  }
  folder.handle = SystemHandle(reinterpret_cast<std::intptr_t>(handle));
  return FileStatus::Done;
}

// Whom a folder of the user's may belong to (folderAccess): the TOKEN_USER and TOKEN_OWNER of
// this process's token, each whole with the SID it points into.
struct ProcessOwners {
  std::vector<BYTE> user;
  std::vector<BYTE> owner;
  bool read = false;  // both were read
};

bool isOwnersSid(PSID sid, const ProcessOwners& owners) {
  const auto* user = reinterpret_cast<const TOKEN_USER*>(owners.user.data());
  const auto* owner = reinterpret_cast<const TOKEN_OWNER*>(owners.owner.data());
  return EqualSid(sid, user->User.Sid) != 0 || EqualSid(sid, owner->Owner) != 0;
}

// A token's information of the kind `kind`, whole; empty when it cannot be read.
std::vector<BYTE> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> information(size);
  if (size == 0 || GetTokenInformation(token, kind, information.data(), size, &size) == 0) {
    return {};
  }
  return information;
}

// The process token's user and the owner it gives new objects, read once.
const ProcessOwners& processOwners() {
  static const ProcessOwners owners = [] {
    ProcessOwners read;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return read;
    read.user = tokenInformation(token, TokenUser);
    read.owner = tokenInformation(token, TokenOwner);
    CloseHandle(token);
    read.read = !read.user.empty() && !read.owner.empty();
    return read;
  }();
  return owners;
}

// The lock files of the folders locked by this process, by the folder's handle.
std::mutex locksGuard;
std::map<std::intptr_t, HANDLE> locks;

}  // namespace

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  if (this != &other) {
    close();
    value_ = other.release();
  }
  return *this;
}

void SystemHandle::close() {
  if (value_ != -1) CloseHandle(handleOf(release()));
}

std::string systemErrorText() { return windowsErrorText(lastError); }

bool cacheStart(std::string& path, std::string& gameFolder, std::string& reason) {
  PWSTR local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (SUCCEEDED(result) && local != nullptr) path = utf8Name(local);
  CoTaskMemFree(local);
  gameFolder = "Pilework";
  if (path.empty()) {
    reason = "no cache folder: the system names no local application data folder";
    return false;
  }
  return true;
}

std::string pathIn(const OpenFolder& folder, const std::string& name) {
  return folder.path + "\\" + name;
}

FileStatus openStartFolder(const std::string& path, bool create, OpenFolder& folder) {
  folder.path = path;
  const std::wstring name = wide(path);
  if (create && CreateDirectoryW(name.c_str(), nullptr) == 0 &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return failed();
  }
  // The start is the player's to choose: a link there is followed.
  const HANDLE handle = CreateFileW(name.c_str(), FolderAccessRights, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lastError = error;
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileStatus::Missing
                                                                          : FileStatus::Failed;
  }
  folder.handle = SystemHandle(reinterpret_cast<std::intptr_t>(handle));
  return FileStatus::Done;
}

FileStatus openFolderIn(const OpenFolder& parent, const std::string& name, bool create,
                        OpenFolder& folder) {
  folder.path = pathIn(parent, name);
  const std::wstring path = wide(folder.path);
  if (create && CreateDirectoryW(path.c_str(), nullptr) == 0 &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return failed();
  }
  return openFolderAt(path, folder);
}

FileStatus makeFolderIn(const OpenFolder& parent, const std::string& name) {
  if (CreateDirectoryW(wide(pathIn(parent, name)).c_str(), nullptr) != 0) return FileStatus::Done;
  return GetLastError() == ERROR_ALREADY_EXISTS ? FileStatus::Exists : failed();
}

// A folder of the user's own is owned by the user this process runs as, or by the owner that the
// process's token gives the folders it makes: the same user, or for an administrator's elevated
// process the Administrators group. Who else may change it is the profile's matter: the folders
// inherit the access of the user's own profile, which only the user, the system and the
// administrators may change.
bool folderAccess(const OpenFolder& folder, FolderAccess& access) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      GetSecurityInfo(handleOf(folder.handle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                      nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    lastError = error;
    return false;
  }
  const ProcessOwners& owners = processOwners();
  // A volume that keeps no owners names none, and its folders are refused as anyone's.
  access.ownedByUser = owners.read && owner != nullptr && isOwnersSid(owner, owners);
  LocalFree(descriptor);
  access.writableByOthers = false;
  return true;
}

FileStatus createFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file) {
  const HANDLE handle = CreateFileW(wide(pathIn(folder, name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lastError = error;
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? FileStatus::Exists
                                                                       : FileStatus::Failed;
  }
  file = SystemHandle(reinterpret_cast<std::intptr_t>(handle));
  return FileStatus::Done;
}

bool writeAll(const SystemHandle& file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 20));
    DWORD written = 0;
    if (WriteFile(handleOf(file), bytes.data() + done, chunk, &written, nullptr) == 0 ||
        written == 0) {
      failed();
      return false;
    }
    done += written;
  }
  return true;
}

bool flushToDisk(const SystemHandle& file) {
  if (FlushFileBuffers(handleOf(file)) != 0) return true;
  failed();
  return false;
}

FileStatus openFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file,
                      std::uint64_t& size) {
  const std::wstring path = wide(pathIn(folder, name));
  const FileStatus kind = kindAt(path, false);
  if (kind != FileStatus::Done) return kind;
  // Shared for reading alone: while it is open, the file can be neither written, nor renamed,
  // nor deleted (the hold of holdForGame).
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return FileStatus::WrongKind;
  }
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  file = SystemHandle(reinterpret_cast<std::intptr_t>(handle));
  return FileStatus::Done;
}

bool readSome(std::intptr_t file, std::span<std::uint8_t> into, std::size_t& got) {
  const auto chunk = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1U << 24));
  DWORD read = 0;
  if (ReadFile(handleOf(file), into.data(), chunk, &read, nullptr) == 0) {
    failed();
    return false;
  }
  got = read;
  return true;
}

FileStatus renameIn(const OpenFolder& folder, const std::string& from, const std::string& to) {
  const std::wstring source = wide(pathIn(folder, from));
  const std::wstring target = wide(pathIn(folder, to));
  const DWORD attributes = GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder is never moved onto anything; a file replaces a file at once.
  if (isFolder && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return FileStatus::Exists;
  }
  if (MoveFileExW(source.c_str(), target.c_str(), isFolder ? 0 : MOVEFILE_REPLACE_EXISTING) != 0) {
    return FileStatus::Done;
  }
  const DWORD error = GetLastError();
  lastError = error;
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FileStatus::Exists
                                                                     : FileStatus::Failed;
}

FileStatus removeFileIn(const OpenFolder& folder, const std::string& name) {
  const std::wstring path = wide(pathIn(folder, name));
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileStatus::Missing;
  // A link to a folder is removed as a folder; the folder it leads to is never touched.
  const bool folderLink = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !folderLink) {
    lastError = ERROR_ACCESS_DENIED;
    return FileStatus::WrongKind;
  }
  const BOOL removed = folderLink ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  return removed != 0 ? FileStatus::Done : failed();
}

FileStatus removeFolderIn(const OpenFolder& folder, const std::string& name) {
  const std::wstring path = wide(pathIn(folder, name));
  if (kindAt(path, true) != FileStatus::Done) return FileStatus::WrongKind;
  return RemoveDirectoryW(path.c_str()) != 0 ? FileStatus::Done : failed();
}

bool listFolder(const OpenFolder& folder, std::vector<FolderEntry>& entries) {
  WIN32_FIND_DATAW entry;
  const HANDLE listing = FindFirstFileExW(wide(folder.path + "\\*").c_str(), FindExInfoBasic,
                                          &entry, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    failed();
    return lastError == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    FolderEntry found;
    found.name = utf8Name(name);
    const DWORD attributes = entry.dwFileAttributes;
    found.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Link
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::Folder
                                                                  : EntryKind::File;
    found.changed = nanoseconds(entry.ftLastWriteTime);
    entries.push_back(std::move(found));
  } while (FindNextFileW(listing, &entry) != 0);
  FindClose(listing);
  return true;
}

bool touchFolder(const OpenFolder& folder) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  if (SetFileTime(handleOf(folder.handle), nullptr, nullptr, &now) != 0) return true;
  failed();
  return false;
}

std::int64_t timeNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return nanoseconds(now);
}

bool lockFolder(const OpenFolder& folder, bool exclusive) {
  const HANDLE file = CreateFileW(wide(pathIn(folder, "lock")).c_str(),
                                  GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failed();
    return false;
  }
  OVERLAPPED place = {};
  if (LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &place) == 0) {
    failed();
    CloseHandle(file);
    return false;
  }
  const std::lock_guard<std::mutex> guard(locksGuard);
  locks[folder.handle.get()] = file;
  return true;
}

void unlockFolder(const OpenFolder& folder) {
  HANDLE file = nullptr;
  {
    const std::lock_guard<std::mutex> guard(locksGuard);
    const auto found = locks.find(folder.handle.get());
    if (found == locks.end()) return;
    file = found->second;
    locks.erase(found);
  }
  OVERLAPPED place = {};
  UnlockFileEx(file, 0, 1, 0, &place);
  CloseHandle(file);
}

bool identifyFile(std::intptr_t file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandle(handleOf(file), &info) == 0 ||
      GetFileInformationByHandleEx(handleOf(file), FileBasicInfo, &basic, sizeof basic) == 0) {
    failed();
    return false;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.dataChanged = nanoseconds(info.ftLastWriteTime);
  identity.statusChanged = nanoseconds(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
  return true;
}

// A note is a small file, written under a name of its own and moved over the old one at once.
bool writeNote(const OpenFolder& folder, const std::string& name, const std::string& text) {
  const std::string temporary = name + ".new-" + std::to_string(GetCurrentProcessId());
  SystemHandle file;
  if (createFileIn(folder, temporary, file) != FileStatus::Done) return false;
  const bool written =
      writeAll(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  file.close();
  if (written && renameIn(folder, temporary, name) == FileStatus::Done) return true;
  removeFileIn(folder, temporary);
  return false;
}

std::string readNote(const OpenFolder& folder, const std::string& name) {
  SystemHandle file;
  std::uint64_t size = 0;
  if (openFileIn(folder, name, file, size) != FileStatus::Done || size == 0 || size >= 128) {
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (!readSome(file.get(), {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, got)) {
    return {};
  }
  text.resize(got);
  return text;
}

bool holdForGame(const SystemHandle& file) { return file.isOpen(); }

bool fileInUse(const OpenFolder& folder, const std::string& name) {
  const HANDLE file =
      CreateFileW(wide(pathIn(folder, name)).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

void startGameIn(const OpenFolder& folder, const std::string& game) {
  // The game runs as a process of its own in the folder, this one waits and ends with its code.
  std::wstring line = L"\"" + wideName(game) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     wideName(folder.path).c_str(), &startup, &process) == 0) {
    failed();
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  ExitProcess(code);
}

bool runDetached(void (*work)(void*), void* argument) {
  // The game is this process and runs on for as long as it is played, so a thread of its own
  // does the work; it ends with the game at the latest.
  try {
    std::thread(work, argument).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace pilework
