// The cache on Windows. Folders are only ever removed file by file, naming the four piece files,
// and then with RemoveDirectoryW, which takes only an empty folder, so a folder that holds
// anything else is never taken away with it; a reparse point is skipped before anything is
// removed, so no link leads the removal elsewhere.
#include "picture/cache_windows.h"

#include <windows.h>
// The shell's header builds on windows.h.
#include <shlobj.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/windows_names.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pilework {

namespace {

constexpr const wchar_t* TemporaryPrefix = L".new-";
constexpr const wchar_t* FilesFolder = L"files";
constexpr std::uint64_t Second = 10'000'000;  // in 100 ns, the unit of the system's times
constexpr std::uint64_t TemporaryLifetime = 3600 * Second;
constexpr std::uint64_t SettledTime = 2 * Second;

std::string hashText(XXH128_hash_t hash) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint64_t half : {hash.high64, hash.low64}) {
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(Digits[(half >> shift) & 15U]);
  }
  return text;
}

std::wstring wideHash(const std::string& hash) { return {hash.begin(), hash.end()}; }

bool isHashName(std::wstring_view name) {
  return name.size() == 32 && std::all_of(name.begin(), name.end(), [](wchar_t c) {
           return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
         });
}

std::uint64_t timeOf(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

bool isPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The size of a piece's BMP file: 54 header bytes and rows of 3 bytes a pixel, padded to 4.
std::uint64_t bmpSize(const PieceImageFile& file) {
  const std::uint64_t row = (static_cast<std::uint64_t>(file.width) * 3 + 3) / 4 * 4;
  return 54 + row * static_cast<std::uint64_t>(file.height);
}

bool makeFolder(const std::wstring& path, std::string& reason) {
  if (CreateDirectoryW(path.c_str(), nullptr) != 0) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && isPlainFolder(GetFileAttributesW(path.c_str()))) return true;
  reason = "cannot make the cache folder " + utf8Name(path) + ": " +
           windowsErrorText(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
  return false;
}

// Writes `bytes` to the new file `path` and flushes it to the disk; 0, or the error.
DWORD writePieceFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 20));
    DWORD written = 0;
    if (WriteFile(file, bytes.data() + done, chunk, &written, nullptr) == 0 || written == 0) {
      error = GetLastError();
      if (error == 0) error = ERROR_WRITE_FAULT;
    }
    done += written;
  }
  if (error == 0 && FlushFileBuffers(file) == 0) error = GetLastError();
  if (CloseHandle(file) == 0 && error == 0) error = GetLastError();
  return error;
}

// Removes the piece files of `folder` and then the folder, if it is then empty; a reparse point
// is left as it is.
void removeSet(const std::wstring& folder) {
  if (!isPlainFolder(GetFileAttributesW(folder.c_str()))) return;
  for (const PieceImageFile& file : PieceImageFiles) {
    const std::wstring path = folder + L"\\" + wideName(file.fileName);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      DeleteFileW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

// Calls `visit` with the name and the find data of each entry of `folder`, "." and ".." left out.
template <typename Visit>
void listFolder(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW entry;
  const HANDLE listing = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name(entry.cFileName);
    if (name != L"." && name != L"..") visit(name, entry);
  } while (FindNextFileW(listing, &entry) != 0);
  FindClose(listing);
}

// The hash that the small file `path` holds, or empty.
std::string hashHeldIn(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  char text[33] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, text, sizeof text, &got, nullptr) != 0;
  CloseHandle(file);
  if (!read || got != 32) return {};
  const std::string hash(text, 32);
  return isHashName(wideHash(hash)) ? hash : std::string();
}

std::wstring fileKey(const FileIdentity& file) {
  const std::uint64_t fields[] = {file.volume, file.index, file.size, file.written, file.changed};
  return wideHash(hashText(XXH3_128bits(fields, sizeof fields)));
}

std::wstring temporaryName() {
  static unsigned counter = 0;
  return std::wstring(TemporaryPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
}

}  // namespace

std::string pictureHash(std::span<const std::uint8_t> bytes) {
  return hashText(XXH3_128bits(bytes.data(), bytes.size()));
}

std::wstring localPicturesFolder(std::string& reason) {
  PWSTR local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  std::wstring folder;
  if (SUCCEEDED(result) && local != nullptr) folder = std::wstring(local) + L"\\Pilework\\pictures";
  CoTaskMemFree(local);
  if (folder.empty()) reason = "no cache folder: the system names no local application data folder";
  return folder;
}

bool makePicturesFolder(const std::wstring& pictures, std::string& reason) {
  const std::wstring pilework = pictures.substr(0, pictures.rfind(L'\\'));
  return makeFolder(pilework, reason) && makeFolder(pictures, reason);
}

std::string rememberedHash(const std::wstring& pictures, const FileIdentity& file) {
  return hashHeldIn(pictures + L"\\" + FilesFolder + L"\\" + fileKey(file));
}

void rememberHash(const std::wstring& pictures, const FileIdentity& file, const std::string& hash,
                  std::uint64_t now) {
  if (now < std::max(file.written, file.changed) + SettledTime) return;
  const std::wstring files = pictures + L"\\" + FilesFolder;
  std::string ignored;
  if (!makeFolder(files, ignored)) return;
  const std::wstring path = files + L"\\" + fileKey(file);
  // Written under a name of its own and moved over the old one, if there is one.
  const std::wstring temporary = files + L"\\" + temporaryName();
  if (writePieceFile(temporary, {hash.begin(), hash.end()}) != 0 ||
      MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    DeleteFileW(temporary.c_str());
  }
}

bool holdsWholeSet(const std::wstring& folder) {
  if (!isPlainFolder(GetFileAttributesW(folder.c_str()))) return false;
  for (const PieceImageFile& file : PieceImageFiles) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    const std::wstring path = folder + L"\\" + wideName(file.fileName);
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        ((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) != bmpSize(file)) {
      return false;
    }
  }
  return true;
}

bool storeSet(const std::wstring& pictures, const std::string& name, const PieceFiles& files,
              std::string& reason) {
  std::wstring temporary;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    temporary = pictures + L"\\" + temporaryName();
    error = CreateDirectoryW(temporary.c_str(), nullptr) != 0 ? 0 : GetLastError();
  }
  if (error != 0) {
    reason =
        "cannot write into the cache folder " + utf8Name(pictures) + ": " + windowsErrorText(error);
    return false;
  }
  const auto fail = [&](const std::string& what, DWORD failure) {
    reason = what + ": " + windowsErrorText(failure);
    removeSet(temporary);
    return false;
  };
  // The four files are written and flushed at once, each by a thread of its own, so that their
  // flushes to the disk overlap; the first file that failed, in their order, gives the reason.
  std::array<DWORD, KindCount> errors{};
  const auto writeFile = [&](std::size_t i) {
    errors[i] = writePieceFile(temporary + L"\\" + wideName(PieceImageFiles[i].fileName), files[i]);
  };
  {
    std::array<std::jthread, KindCount> writers;
    for (std::size_t i = 1; i < files.size(); ++i) {
      try {
        writers[i] = std::jthread(writeFile, i);
      } catch (const std::system_error&) {
        writeFile(i);
      }
    }
    writeFile(0);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (errors[i] != 0) {
      return fail("cannot write " + utf8Name(temporary) + "\\" + PieceImageFiles[i].fileName,
                  errors[i]);
    }
  }
  const std::wstring folder = pictures + L"\\" + wideHash(name);
  // Without MOVEFILE_REPLACE_EXISTING a folder is never moved onto another: the set is renamed
  // into place whole or not at all.
  if (MoveFileExW(temporary.c_str(), folder.c_str(), 0) != 0) return true;
  error = GetLastError();
  const bool taken = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (taken && holdsWholeSet(folder)) {
    // Another run stored the same picture first: its set is as good as ours.
    removeSet(temporary);
    return true;
  }
  if (taken) {
    // A folder of this name without a whole set, which no run of ours leaves: replace it.
    removeSet(folder);
    if (MoveFileExW(temporary.c_str(), folder.c_str(), 0) != 0) return true;
    error = GetLastError();
  }
  return fail("cannot store the pieces in " + utf8Name(folder), error);
}

void markPlayed(const std::wstring& folder) {
  const HANDLE handle = CreateFileW(
      folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(handle, nullptr, nullptr, &now);
  CloseHandle(handle);
}

void pruneCache(const std::wstring& pictures) {
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const std::uint64_t now = timeOf(nowTime);
  struct Set {
    std::uint64_t played;
    std::wstring name;
  };
  std::vector<Set> sets;
  std::vector<std::wstring> stale;
  listFolder(pictures, [&](std::wstring_view name, const WIN32_FIND_DATAW& entry) {
    if (!isPlainFolder(entry.dwFileAttributes)) return;
    const std::uint64_t written = timeOf(entry.ftLastWriteTime);
    if (isHashName(name)) {
      sets.push_back({written, std::wstring(name)});
    } else if (name.starts_with(TemporaryPrefix) && now > written + TemporaryLifetime) {
      stale.emplace_back(name);
    }
  });
  if (sets.size() > KeptPictures) {
    // Newest first; the name breaks ties so that the order does not depend on the listing.
    std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) {
      return a.played != b.played ? a.played > b.played : a.name < b.name;
    });
    for (std::size_t i = KeptPictures; i < sets.size(); ++i) stale.push_back(sets[i].name);
  }
  for (const std::wstring& name : stale) removeSet(pictures + L"\\" + name);

  // The remembered hashes whose set is gone, and files that are not ours; only plain files go.
  const std::wstring files = pictures + L"\\" + FilesFolder;
  std::vector<std::wstring> gone;
  listFolder(files, [&](std::wstring_view name, const WIN32_FIND_DATAW& entry) {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return;
    }
    const std::wstring path = files + L"\\" + std::wstring(name);
    const std::string hash = hashHeldIn(path);
    if (hash.empty() ? now > timeOf(entry.ftLastWriteTime) + TemporaryLifetime
                     : !holdsWholeSet(pictures + L"\\" + wideHash(hash))) {
      gone.push_back(path);
    }
  });
  for (const std::wstring& path : gone) DeleteFileW(path.c_str());
}

}  // namespace pilework
