// The Windows side of the cache's file-system calls (picture/cache_system.h) in a scratch
// folder: a piece opened for the game holds it (fileInUse, and neither delete nor rename gets
// past it) until it is closed; a folder is never renamed onto another, a file replaces a file;
// notes are replaced whole; the listing tells folders from files and touchFolder moves a
// folder's time on; the lock is shared by many or held by one; all of it in folders whose paths
// are longer than MAX_PATH, and those folders are the user's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/cache_system.h"
#include "picture/windows_names.h"

namespace pilework {
namespace {

// Gives each test a scratch folder of its own, reached through folder_. The tests name files
// relative to it, and mix the cache's calls with direct Windows calls that play the game, a second
// locker or an older clock.
class WindowsCacheSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0U);
    // The process id and the time keep runs apart, whether they overlap or follow an interrupted
    // one that left its folder behind.
    const std::string path = utf8Name(temporary) + "pw-cache-system-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(timeNow());
    ASSERT_EQ(openStartFolder(path, true, folder_), FileStatus::Done);
  }

  void TearDown() override {
    // Goes through the top level only, so a test that nests folders removes the inner ones itself.
    std::vector<FolderEntry> entries;
    listFolder(folder_, entries);
    for (const FolderEntry& entry : entries) {
      if (entry.kind == EntryKind::Folder) {
        removeFolderIn(folder_, entry.name);
      } else {
        removeFileIn(folder_, entry.name);
      }
    }
    // The path is copied because the reset on the next line clears it. The reset comes before the
    // removal so that folder_ no longer refers to the folder being deleted.
    const std::string path = folder_.path;
    folder_ = OpenFolder{};
    RemoveDirectoryW(wideName(path).c_str());
  }

  // The name must be new, since createFileIn answers Exists for one already there. A failed ASSERT
  // ends only this helper, and the calling test runs on.
  void writeFile(const std::string& name, const std::string& text) {
    SystemHandle file;
    ASSERT_EQ(createFileIn(folder_, name, file), FileStatus::Done);
    ASSERT_TRUE(writeAll(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  }

  // What the listing says `name` is; Other when it holds no such name.
  EntryKind kindOf(const std::string& name) {
    std::vector<FolderEntry> entries;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(listFolder(folder_, entries));
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FolderEntry& e) { return e.name == name; });
    return found == entries.end() ? EntryKind::Other : found->kind;
  }

  OpenFolder folder_;
};

TEST_F(WindowsCacheSystemTest, APieceOpenedForTheGameIsHeldUntilItIsClosed) {
  writeFile("bl.bmp", "piece");
  SystemHandle piece;
  std::uint64_t size = 0;
  ASSERT_EQ(openFileIn(folder_, "bl.bmp", piece, size), FileStatus::Done);
  EXPECT_EQ(size, 5U);
  ASSERT_TRUE(holdForGame(piece));
  EXPECT_TRUE(fileInUse(folder_, "bl.bmp"));
  // Any refusal passes, whatever its status. The file has to survive both calls under its old
  // name, since the reader below opens it there.
  EXPECT_NE(removeFileIn(folder_, "bl.bmp"), FileStatus::Done);
  EXPECT_NE(renameIn(folder_, "bl.bmp", "moved.bmp"), FileStatus::Done);
  // The game itself reads the held file as it reads any picture.
  const HANDLE reader = CreateFileW(wideName(pathIn(folder_, "bl.bmp")).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Windows checks sharing in both directions. This reader permits reading, writing and deleting
  // by others, so a sharing failure here would come from what the holder's handle denies.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // Closed before the piece, so that the checks that follow depend on the holder's release alone.
  CloseHandle(reader);
  piece.close();
  EXPECT_FALSE(fileInUse(folder_, "bl.bmp"));
  EXPECT_EQ(removeFileIn(folder_, "bl.bmp"), FileStatus::Done);
  EXPECT_FALSE(fileInUse(folder_, "bl.bmp"));
}

TEST_F(WindowsCacheSystemTest, AFolderIsNeverRenamedOntoAnotherAFileReplacesAFile) {
  ASSERT_EQ(makeFolderIn(folder_, "set"), FileStatus::Done);
  ASSERT_EQ(makeFolderIn(folder_, ".new-1"), FileStatus::Done);
  EXPECT_EQ(makeFolderIn(folder_, "set"), FileStatus::Exists);
  // Both folders are empty, so the refusal comes from the name being taken and not from the
  // contents.
  EXPECT_EQ(renameIn(folder_, ".new-1", "set"), FileStatus::Exists);
  EXPECT_EQ(renameIn(folder_, ".new-1", "other"), FileStatus::Done);
  EXPECT_EQ(kindOf("other"), EntryKind::Folder);

  writeFile("note", "old");
  writeFile("note.new-1", "new");
  SystemHandle again;
  EXPECT_EQ(createFileIn(folder_, "note", again), FileStatus::Exists);
  EXPECT_EQ(renameIn(folder_, "note.new-1", "note"), FileStatus::Done);
  EXPECT_EQ(readNote(folder_, "note"), "new");
  EXPECT_TRUE(writeNote(folder_, "note", "newer"));
  EXPECT_EQ(readNote(folder_, "note"), "newer");
  EXPECT_EQ(readNote(folder_, "absent"), "");
  EXPECT_EQ(kindOf("note"), EntryKind::File);
  EXPECT_EQ(kindOf("note.new-1"), EntryKind::Other);
}

TEST_F(WindowsCacheSystemTest, TouchingAFolderMovesItsTimeOn) {
  ASSERT_EQ(makeFolderIn(folder_, "set"), FileStatus::Done);
  OpenFolder set;
  ASSERT_EQ(openFolderIn(folder_, "set", false, set), FileStatus::Done);
  const HANDLE handle = reinterpret_cast<HANDLE>(set.handle.get());  // NOLINT
  // 3600 s times 10,000,000 units a second.
  const std::uint64_t hourAgo = 36'000'000'000ULL;                   // in 100 ns
  FILETIME old{};
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined before subtracting, so that a borrow from the low half
  // reaches the high one.
  const std::uint64_t then =
      ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - hourAgo;
  old.dwLowDateTime = static_cast<DWORD>(then & 0xFFFFFFFFU);
  old.dwHighDateTime = static_cast<DWORD>(then >> 32);
  // Only the last write time is set; the null arguments leave the creation and access times alone.
  ASSERT_NE(SetFileTime(handle, nullptr, nullptr, &old), 0);
  std::vector<FolderEntry> before;
  ASSERT_TRUE(listFolder(folder_, before));
  ASSERT_TRUE(touchFolder(set));
  std::vector<FolderEntry> after;
  ASSERT_TRUE(listFolder(folder_, after));
  ASSERT_EQ(before.size(), 1U);
  ASSERT_EQ(after.size(), 1U);
  // Both times count nanoseconds. The folder was set back 3600 s, and the bounds of 3599 and 3601
  // s leave a second either way for the test's own running time.
  EXPECT_LT(timeNow() - before[0].changed, std::int64_t{3601} * 1'000'000'000);
  EXPECT_GT(timeNow() - before[0].changed, std::int64_t{3599} * 1'000'000'000);
  // Without the touch this difference would still be about 3600 s.
  EXPECT_LT(timeNow() - after[0].changed, std::int64_t{60} * 1'000'000'000);
}

TEST_F(WindowsCacheSystemTest, TheLockIsSharedByManyOrHeldByOne) {
  // A second opening of the same folder stands in for another process.
  OpenFolder other;
  ASSERT_EQ(openStartFolder(folder_.path, false, other), FileStatus::Done);
  ASSERT_TRUE(lockFolder(folder_, false));
  ASSERT_TRUE(lockFolder(other, false));
  unlockFolder(other);
  unlockFolder(folder_);
  ASSERT_TRUE(lockFolder(folder_, true));
  // Another taker waits for the one who holds it alone.
  const HANDLE lockFile =
      CreateFileW(wideName(pathIn(folder_, "lock")).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // OPEN_EXISTING succeeds only because lockFolder has left a file named "lock" in the folder.
  ASSERT_NE(lockFile, INVALID_HANDLE_VALUE);
  OVERLAPPED place = {};
  // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock on the first byte. Shared locks
  // coexist, so a refusal proves the holder's lock is exclusive, and the flag makes it come at
  // once instead of hanging the test.
  EXPECT_EQ(LockFileEx(lockFile, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place), 0);
  unlockFolder(folder_);
  EXPECT_NE(LockFileEx(lockFile, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place), 0);
  UnlockFileEx(lockFile, 0, 1, 0, &place);
  CloseHandle(lockFile);
}

TEST_F(WindowsCacheSystemTest, EveryCallWorksBeyondMaxPath) {
  // Folders nested until a file's path in the deepest is longer than MAX_PATH.
  std::vector<OpenFolder> chain;
  const std::string name = "a-folder-with-a-name-of-forty-characters";
  // Each level adds 41 characters, the name and a separator, until the path reaches 300. From a
  // start of 60 that takes six folders, ending at 306.
  while ((chain.empty() ? folder_ : chain.back()).path.size() < MAX_PATH + 40) {
    OpenFolder next;
    ASSERT_EQ(openFolderIn(chain.empty() ? folder_ : chain.back(), name, true, next),
              FileStatus::Done);
    chain.push_back(std::move(next));
  }
  // Taken after the loop, since push_back may move the elements. It must not be used once the
  // clean-up below resets them.
  const OpenFolder& deep = chain.back();
  FolderAccess access;
  ASSERT_TRUE(folderAccess(deep, access));
  EXPECT_TRUE(access.ownedByUser);
  ASSERT_EQ(makeFolderIn(deep, "set"), FileStatus::Done);
  SystemHandle file;
  ASSERT_EQ(createFileIn(deep, "bl.bmp.new", file), FileStatus::Done);
  ASSERT_TRUE(writeAll(file, {reinterpret_cast<const std::uint8_t*>("piece"), 5}));
  ASSERT_TRUE(flushToDisk(file));
  file.close();
  ASSERT_EQ(renameIn(deep, "bl.bmp.new", "bl.bmp"), FileStatus::Done);
  std::uint64_t size = 0;
  ASSERT_EQ(openFileIn(deep, "bl.bmp", file, size), FileStatus::Done);
  EXPECT_EQ(size, 5U);
  // The open handle is enough to count as use; holdForGame is not called here.
  EXPECT_TRUE(fileInUse(deep, "bl.bmp"));
  file.close();
  EXPECT_TRUE(writeNote(deep, "note", "a hash"));
  EXPECT_EQ(readNote(deep, "note"), "a hash");
  EXPECT_TRUE(lockFolder(deep, true));
  unlockFolder(deep);
  EXPECT_TRUE(touchFolder(deep));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(listFolder(deep, entries));
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  // The listing promises no order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  // The lock file stays after unlocking, while the temporary name bl.bmp.new is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"bl.bmp", "lock", "note", "set"}));
  for (const char* held : {"bl.bmp", "lock", "note"}) {
    EXPECT_EQ(removeFileIn(deep, held), FileStatus::Done) << held;
  }
  EXPECT_EQ(removeFolderIn(deep, "set"), FileStatus::Done);
  // Deepest first, since a folder must be empty to be removed. With six folders i runs from 5 to
  // 0, and the last one's parent is folder_.
  for (std::size_t i = chain.size(); i-- > 0;) {
    // Kept for the failure message, as the reset clears it.
    const std::string path = chain[i].path;
    chain[i] = OpenFolder{};
    EXPECT_EQ(removeFolderIn(i == 0 ? folder_ : chain[i - 1], name), FileStatus::Done) << path;
  }
}

}  // namespace
}  // namespace pilework
