// The Windows cache (picture/cache_windows.h) in a scratch folder of its own: a set stored whole
// under its hash's name and nothing else left, a folder of that name that is not a whole set
// replaced and one that is kept, the 32 sets played last kept with a folder that holds a file of
// someone else's left standing, old temporary folders removed, and the remembered hashes.
#include "picture/cache_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "picture/windows_names.h"

namespace pilework {
namespace {

constexpr std::uint64_t Second = 10'000'000;  // in the system's 100 ns

std::uint64_t nowTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

// A set whose files have their BMP sizes, each filled with `fill`.
PieceFiles setFilledWith(std::uint8_t fill) {
  PieceFiles files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PieceImageFile& f = PieceImageFiles[i];
    const std::size_t row = (static_cast<std::size_t>(f.width) * 3 + 3) / 4 * 4;
    files[i].assign(54 + row * static_cast<std::size_t>(f.height), fill);
  }
  return files;
}

std::string hashName(int number) {
  std::string name = std::to_string(number);
  return std::string(32 - name.size(), '0') + name;
}

class WindowsCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0U);
    pictures_ = std::wstring(temporary) + L"pw-cache-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(nowTime());
    ASSERT_NE(CreateDirectoryW(pictures_.c_str(), nullptr), 0);
  }

  void TearDown() override { removeTree(pictures_); }

  static void removeTree(const std::wstring& folder) {
    for (const std::wstring& name : namesIn(folder)) {
      const std::wstring path = folder + L"\\" + name;
      if ((GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    }
    RemoveDirectoryW(folder.c_str());
  }

  static std::set<std::wstring> namesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(listing, &entry) != 0);
    FindClose(listing);
    return names;
  }

  std::wstring path(const std::string& name) const { return pictures_ + L"\\" + wideName(name); }

  // Sets the last write time of the folder `name` to `secondsAgo` seconds ago.
  void age(const std::string& name, std::uint64_t secondsAgo) const {
    const HANDLE folder = CreateFileW(path(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    const std::uint64_t when = nowTime() - secondsAgo * Second;
    FILETIME time{static_cast<DWORD>(when & 0xFFFFFFFFU), static_cast<DWORD>(when >> 32)};
    SetFileTime(folder, nullptr, nullptr, &time);
    CloseHandle(folder);
  }

  std::wstring pictures_;
};

TEST_F(WindowsCacheTest, StoresAWholeSetAndLeavesNothingElse) {
  std::string reason;
  ASSERT_TRUE(storeSet(pictures_, hashName(1), setFilledWith(1), reason)) << reason;
  EXPECT_TRUE(holdsWholeSet(path(hashName(1))));
  EXPECT_EQ(namesIn(pictures_), std::set<std::wstring>{wideName(hashName(1))});
  EXPECT_EQ(namesIn(path(hashName(1))).size(), 4U);
}

TEST_F(WindowsCacheTest, ReplacesABrokenSetAndKeepsAWholeOne) {
  std::string reason;
  // A folder of the hash's name with one short piece: replaced by the set stored.
  ASSERT_NE(CreateDirectoryW(path(hashName(2)).c_str(), nullptr), 0);
  const HANDLE piece = CreateFileW((path(hashName(2)) + L"\\bl.bmp").c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(piece, INVALID_HANDLE_VALUE);
  CloseHandle(piece);
  EXPECT_FALSE(holdsWholeSet(path(hashName(2))));
  ASSERT_TRUE(storeSet(pictures_, hashName(2), setFilledWith(2), reason)) << reason;
  EXPECT_TRUE(holdsWholeSet(path(hashName(2))));

  // A whole set stored again by another run: the first one stays as it was.
  ASSERT_TRUE(storeSet(pictures_, hashName(2), setFilledWith(3), reason)) << reason;
  const HANDLE file = CreateFileW((path(hashName(2)) + L"\\tr.bmp").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::uint8_t first = 0;
  DWORD got = 0;
  ReadFile(file, &first, 1, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(namesIn(pictures_), std::set<std::wstring>{wideName(hashName(2))});
}

TEST_F(WindowsCacheTest, PruningKeepsTheSetsPlayedLast) {
  std::string reason;
  const int sets = static_cast<int>(KeptPictures) + 3;
  for (int i = 0; i < sets; ++i) {
    ASSERT_TRUE(storeSet(pictures_, hashName(i), setFilledWith(4), reason)) << reason;
    // Set 0 was played longest ago.
    age(hashName(i), static_cast<std::uint64_t>(sets - i) * 60);
  }
  // The oldest set's folder also holds a file of someone else's: the folder stays for it.
  const HANDLE other = CreateFileW((path(hashName(0)) + L"\\mine.txt").c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  age(hashName(0), static_cast<std::uint64_t>(sets) * 60);
  // Temporary folders of interrupted runs: one two hours old, one a minute old.
  ASSERT_NE(CreateDirectoryW(path(".new-old").c_str(), nullptr), 0);
  age(".new-old", 7200);
  ASSERT_NE(CreateDirectoryW(path(".new-young").c_str(), nullptr), 0);
  age(".new-young", 60);

  pruneCache(pictures_);
  std::set<std::wstring> expected{L".new-young", wideName(hashName(0))};
  for (int i = sets - static_cast<int>(KeptPictures); i < sets; ++i) {
    expected.insert(wideName(hashName(i)));
    EXPECT_TRUE(holdsWholeSet(path(hashName(i)))) << "set " << i;
  }
  EXPECT_EQ(namesIn(pictures_), expected);
  EXPECT_EQ(namesIn(path(hashName(0))), std::set<std::wstring>{L"mine.txt"});
}

TEST_F(WindowsCacheTest, RemembersASettledFileUntilItsSetIsGone) {
  std::string reason;
  ASSERT_TRUE(storeSet(pictures_, hashName(7), setFilledWith(7), reason)) << reason;
  const std::uint64_t now = nowTime();
  const FileIdentity settled{1, 42, 1000, now - 10 * Second, now - 10 * Second};
  FileIdentity fresh = settled;
  fresh.index = 43;
  fresh.changed = now - Second;
  rememberHash(pictures_, settled, hashName(7), now);
  rememberHash(pictures_, fresh, hashName(7), now);
  EXPECT_EQ(rememberedHash(pictures_, settled), hashName(7));
  // A file changed within the last 2 s is not remembered: a second change could keep its times.
  EXPECT_EQ(rememberedHash(pictures_, fresh), "");
  FileIdentity other = settled;
  other.index = 44;
  EXPECT_EQ(rememberedHash(pictures_, other), "");

  // Its set removed, the remembered hash goes with the next pruning.
  removeTree(path(hashName(7)));
  pruneCache(pictures_);
  EXPECT_EQ(rememberedHash(pictures_, settled), "");
  EXPECT_TRUE(namesIn(pictures_ + L"\\files").empty());
}

}  // namespace
}  // namespace pilework
