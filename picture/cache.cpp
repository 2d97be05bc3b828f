// The cache. Its file-system calls are the system's side (cache_system.h); this file holds the
// rules: which folders are trusted, when a set is whole, which sets go.
//
// Folders are only ever removed file by file, naming the files a set holds, and then as empty
// folders, so a folder that holds anything else, or a link, is never taken away with it; a set
// whose files are held for a game is not removed at all.
#include "picture/cache.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pilework {

namespace {

constexpr const char* TemporaryPrefix = ".new-";
constexpr std::int64_t Second = 1'000'000'000;  // ns
constexpr std::int64_t TemporaryLifetime = 3600 * Second;
constexpr std::int64_t SettledTime = 2 * Second;  // see rememberHash
// When first and how long a waiting prune looks again at the sets it left because they are in
// use: a game holds its set for the moment it takes to start, or until it ends.
constexpr std::int64_t FirstPruneRetry = Second / 100;
constexpr std::int64_t PruneWaitLimit = 60 * Second;
constexpr const char* HashesFile = "hashes";
constexpr const char* FilesFolder = "files";

// The size of a piece's BMP file: 54 header bytes and rows of 3 bytes a pixel, padded to 4.
std::uint64_t bmpSize(const PieceImageFile& file) {
  const std::uint64_t row = (static_cast<std::uint64_t>(file.width) * 3 + 3) / 4 * 4;
  return 54 + row * static_cast<std::uint64_t>(file.height);
}

std::string hashText(XXH128_hash_t hash) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint64_t half : {hash.high64, hash.low64}) {
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(Digits[(half >> shift) & 15U]);
  }
  return text;
}

bool isHashName(const std::string& name) {
  return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isTemporaryName(const std::string& name) { return name.starts_with(TemporaryPrefix); }

// A name for a new folder that no other run picks at the same time: the time, a count and this
// process's place in memory, hashed. A name that is taken all the same is tried again.
std::string temporaryName() {
  static std::uint64_t count = 0;
  const std::uint64_t fields[] = {static_cast<std::uint64_t>(timeNow()), ++count,
                                  reinterpret_cast<std::uintptr_t>(&count)};
  return TemporaryPrefix + hashText({0, XXH3_64bits(fields, sizeof fields)}).substr(0, 16);
}

// What a set's hashes file holds: a line "HASH NAME" for each piece, in PieceKind order.
std::string hashesLine(std::size_t piece, const std::string& hash) {
  return hash + " " + PieceImageFiles[piece].fileName + "\n";
}

std::string linkRefusal(const std::string& path) {
  return "the cache folder " + path +
         " is a symbolic link, which pilework does not follow; remove it";
}

// Why the folder just looked up or opened cannot be used by the cache, or "".
std::string folderRefusal(FileStatus status, const OpenFolder& folder, bool create) {
  switch (status) {
    case FileStatus::Done:
      break;
    case FileStatus::Link:
      return linkRefusal(folder.path);
    case FileStatus::WrongKind:
      return "cannot make the cache folder " + folder.path + ": " + systemErrorText();
    case FileStatus::Missing:
    case FileStatus::Exists:
    case FileStatus::Failed:
      return std::string(create ? "cannot make" : "cannot open") + " the cache folder " +
             folder.path + ": " + systemErrorText();
  }
  FolderAccess access;
  if (!folderAccess(folder, access)) {
    return "cannot open the cache folder " + folder.path + ": " + systemErrorText();
  }
  if (!access.ownedByUser) {
    return "the cache folder " + folder.path + " belongs to another user; remove or rename it";
  }
  if (access.writableByOthers) {
    return "the cache folder " + folder.path + " can be changed by other users; run chmod go-w " +
           folder.path;
  }
  return {};
}

// Removes the set or temporary folder `name` of `pictures`, unless one of its files is held;
// false when it is left for that reason.
bool removeSet(const OpenFolder& pictures, const std::string& name) {
  OpenFolder set;
  if (openFolderIn(pictures, name, false, set) != FileStatus::Done) return true;
  for (const PieceImageFile& file : PieceImageFiles) {
    if (fileInUse(set, file.fileName)) return false;
  }
  for (const PieceImageFile& file : PieceImageFiles) removeFileIn(set, file.fileName);
  removeFileIn(set, HashesFile);
  removeFolderIn(pictures, name);
  return true;
}

// Opens the set `name`, checks its files against its hashes and holds them. Called under the
// cache's lock, shared or not, so that no prune can come between the check and the hold.
SetFound takeLocked(const PictureCache& cache, const std::string& name, TakenSet& set,
                    std::string& reason) {
  const FileStatus opened = openFolderIn(cache.pictures, name, false, set.folder);
  if (opened == FileStatus::Missing) return SetFound::Absent;
  if (opened == FileStatus::Link) {
    reason = linkRefusal(set.folder.path);
    return SetFound::Refused;
  }
  if (opened != FileStatus::Done) {
    reason = "cannot open the cache folder " + set.folder.path + ": " + systemErrorText();
    return SetFound::Refused;
  }
  std::string expected;
  // One buffer for the four pieces in turn, a little larger than each, so that a file that grew
  // since it was looked at shows.
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < KindCount; ++i) {
    const std::uint64_t wanted = bmpSize(PieceImageFiles[i]);
    std::uint64_t size = 0;
    if (openFileIn(set.folder, PieceImageFiles[i].fileName, set.pieces[i], size) !=
            FileStatus::Done ||
        size != wanted) {
      return SetFound::Absent;
    }
    bytes.resize(static_cast<std::size_t>(wanted) + 1);
    std::size_t done = 0;
    for (std::size_t got = 1; got > 0 && done < bytes.size(); done += got) {
      if (!readSome(set.pieces[i].get(), std::span(bytes).subspan(done), got)) {
        return SetFound::Absent;
      }
    }
    if (done != wanted) return SetFound::Absent;
    expected += hashesLine(i, pictureHash(std::span(bytes).first(done)));
  }
  SystemHandle hashes;
  std::uint64_t size = 0;
  std::string written(expected.size() + 1, '\0');
  std::size_t got = 0;
  if (openFileIn(set.folder, HashesFile, hashes, size) != FileStatus::Done ||
      size != expected.size() ||
      !readSome(hashes.get(), {reinterpret_cast<std::uint8_t*>(written.data()), written.size()},
                got) ||
      written.substr(0, got) != expected) {
    return SetFound::Absent;
  }
  for (const SystemHandle& piece : set.pieces) {
    if (!holdForGame(piece)) {
      reason = "cannot hold the pieces in " + set.folder.path + ": " + systemErrorText();
      return SetFound::Refused;
    }
  }
  touchFolder(set.folder);
  return SetFound::Taken;
}

// Removes the links of files/ whose set is gone, and links that are not ours.
void forgetRemovedSets(const PictureCache& cache) {
  std::vector<FolderEntry> entries;
  if (!cache.files.handle.isOpen() || !listFolder(cache.files, entries)) return;
  const std::int64_t now = timeNow();
  for (const FolderEntry& entry : entries) {
    // A note being written, unless an interrupted run left it long ago.
    if (isTemporaryName(entry.name.substr(std::min<std::size_t>(entry.name.size(), 32))) &&
        now - entry.changed <= TemporaryLifetime) {
      continue;
    }
    const std::string hash = readNote(cache.files, entry.name);
    OpenFolder set;
    if (!isHashName(hash) || openFolderIn(cache.pictures, hash, false, set) != FileStatus::Done) {
      // Only files and links are removed: a folder here stays.
      removeFileIn(cache.files, entry.name);
    }
  }
}

// Removes the sets beyond the KeptPictures most recently played, except `kept` and those in use,
// and temporary folders left more than an hour ago. Called under the cache's lock held alone.
// Returns how many sets it left only because they are in use.
std::size_t pruneLocked(const PictureCache& cache, const std::string& kept) {
  std::vector<FolderEntry> entries;
  if (!listFolder(cache.pictures, entries)) return 0;
  const std::int64_t now = timeNow();
  std::vector<FolderEntry> sets;
  for (FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::Folder) continue;
    if (isHashName(entry.name)) {
      sets.push_back(std::move(entry));
    } else if (isTemporaryName(entry.name) && now - entry.changed > TemporaryLifetime) {
      removeSet(cache.pictures, entry.name);
    }
  }
  std::size_t inUse = 0;
  if (sets.size() > KeptPictures) {
    // Newest first; the name breaks ties so that the order does not depend on the listing.
    std::sort(sets.begin(), sets.end(), [](const FolderEntry& a, const FolderEntry& b) {
      return a.changed != b.changed ? a.changed > b.changed : a.name < b.name;
    });
    for (std::size_t i = KeptPictures; i < sets.size(); ++i) {
      if (sets[i].name != kept && !removeSet(cache.pictures, sets[i].name)) ++inUse;
    }
  }
  forgetRemovedSets(cache);
  return inUse;
}

// The detached prune: looks again, twice as late each time up to a second, until no set beyond
// those kept is in use or the limit has passed. It opens the cache anew, with a lock of its own.
void pruneWhenReleased(void*) {
  PictureCache cache;
  std::string reason;
  if (!openCache(cache, false, reason) || !cache.pictures.handle.isOpen()) return;
  const std::int64_t start = timeNow();
  std::int64_t retry = FirstPruneRetry;
  std::size_t inUse = 1;
  while (inUse > 0 && timeNow() - start < PruneWaitLimit) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(retry));
    retry = std::min(2 * retry, Second);
    if (!lockFolder(cache.pictures, true)) return;
    inUse = pruneLocked(cache, "");
    unlockFolder(cache.pictures);
  }
}

// Writes and flushes the four pieces and the hashes file into the new folder `folder`; the first
// file that failed, in that order, gives the reason. The pieces are written each by a thread of
// its own, so that their flushes to the disk overlap.
bool writeSet(const OpenFolder& folder, const PieceFiles& files, std::string& reason) {
  std::array<std::string, KindCount + 1> names;
  std::array<const std::vector<std::uint8_t>*, KindCount + 1> contents{};
  std::string hashes;
  for (std::size_t i = 0; i < KindCount; ++i) {
    names[i] = PieceImageFiles[i].fileName;
    contents[i] = &files[i];
    hashes += hashesLine(i, pictureHash(files[i]));
  }
  const std::vector<std::uint8_t> hashBytes(hashes.begin(), hashes.end());
  names[KindCount] = HashesFile;
  contents[KindCount] = &hashBytes;
  std::array<std::string, KindCount + 1> errors;
  const auto writeFile = [&](std::size_t i) {
    SystemHandle file;
    if (createFileIn(folder, names[i], file) != FileStatus::Done || !writeAll(file, *contents[i]) ||
        !flushToDisk(file)) {
      errors[i] = systemErrorText();
    }
  };
  {
    std::array<std::jthread, KindCount + 1> writers;
    for (std::size_t i = 1; i < names.size(); ++i) {
      try {
        writers[i] = std::jthread(writeFile, i);
      } catch (const std::system_error&) {
        writeFile(i);
      }
    }
    writeFile(0);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!errors[i].empty()) {
      reason = "cannot write " + pathIn(folder, names[i]) + ": " + errors[i];
      return false;
    }
  }
  return true;
}

// The name of a file's note in files/: the hash of its identity.
std::string fileKey(const FileIdentity& identity) {
  const std::uint64_t fields[] = {identity.volume, identity.file, identity.size,
                                  static_cast<std::uint64_t>(identity.dataChanged),
                                  static_cast<std::uint64_t>(identity.statusChanged)};
  return hashText(XXH3_128bits(fields, sizeof fields));
}

}  // namespace

std::string pictureHash(std::span<const std::uint8_t> bytes) {
  return hashText(XXH3_128bits(bytes.data(), bytes.size()));
}

bool pictureHashOfFile(std::intptr_t file, std::string& hash) {
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  // A piece that stays in the processor's cache while it is hashed.
  std::vector<std::uint8_t> piece(std::size_t{256} << 10);
  while (true) {
    std::size_t got = 0;
    if (!readSome(file, piece, got)) return false;
    if (got == 0) break;
    XXH3_128bits_update(&state, piece.data(), got);
  }
  hash = hashText(XXH3_128bits_digest(&state));
  return true;
}

bool openCache(PictureCache& cache, bool create, std::string& reason) {
  cache = PictureCache{};
  std::string start;
  std::string gameFolder;
  if (!cacheStart(start, gameFolder, reason)) return false;
  // A link is refused at once; a cache that is merely not there yet, or cannot be opened, is
  // for the store to make or to report.
  const auto notThere = [&](FileStatus status, const OpenFolder& folder) {
    if (status != FileStatus::Link && !create) {
      cache = PictureCache{};
      return true;
    }
    reason = folderRefusal(status, folder, create);
    return false;
  };
  OpenFolder base;
  if (const FileStatus status = openStartFolder(start, create, base); status != FileStatus::Done) {
    return notThere(status, base);
  }
  OpenFolder pilework;
  if (const FileStatus status = openFolderIn(base, gameFolder, create, pilework);
      status != FileStatus::Done) {
    return notThere(status, pilework);
  }
  if (reason = folderRefusal(FileStatus::Done, pilework, create); !reason.empty()) return false;
  if (const FileStatus status = openFolderIn(pilework, "pictures", create, cache.pictures);
      status != FileStatus::Done) {
    return notThere(status, cache.pictures);
  }
  if (reason = folderRefusal(FileStatus::Done, cache.pictures, create); !reason.empty()) {
    return false;
  }
  openFolderIn(cache.pictures, FilesFolder, false, cache.files);
  return true;
}

SetFound takeSet(const PictureCache& cache, const std::string& name, TakenSet& set,
                 std::string& reason) {
  if (!cache.pictures.handle.isOpen()) return SetFound::Absent;
  if (!lockFolder(cache.pictures, false)) {
    reason = "cannot lock the cache folder " + cache.pictures.path + ": " + systemErrorText();
    return SetFound::Refused;
  }
  const SetFound found = takeLocked(cache, name, set, reason);
  unlockFolder(cache.pictures);
  if (found != SetFound::Taken) set = TakenSet{};
  return found;
}

bool storeSet(const PictureCache& cache, const std::string& name, const PieceFiles& files,
              TakenSet& set, std::string& reason) {
  const OpenFolder& pictures = cache.pictures;
  std::string temporary;
  FileStatus made = FileStatus::Exists;
  for (int attempt = 0; attempt < 8 && made == FileStatus::Exists; ++attempt) {
    temporary = temporaryName();
    made = makeFolderIn(pictures, temporary);
  }
  OpenFolder folder;
  if (made != FileStatus::Done ||
      openFolderIn(pictures, temporary, false, folder) != FileStatus::Done) {
    reason = "cannot write into the cache folder " + pictures.path + ": " + systemErrorText();
    return false;
  }
  const bool written = writeSet(folder, files, reason);
  folder = OpenFolder{};
  if (!written) {
    removeSet(pictures, temporary);
    return false;
  }
  if (!lockFolder(pictures, true)) {
    reason = "cannot lock the cache folder " + pictures.path + ": " + systemErrorText();
    removeSet(pictures, temporary);
    return false;
  }
  FileStatus renamed = renameIn(pictures, temporary, name);
  SetFound found = SetFound::Absent;
  if (renamed == FileStatus::Exists) {
    // Another run stored the same picture first, and its set is as good as ours; or a set that
    // fails its check stands there, which is moved aside, since a game may still be starting in
    // it, and removed when it is not.
    found = takeLocked(cache, name, set, reason);
    if (found == SetFound::Absent) {
      set = TakenSet{};
      const std::string aside = temporaryName();
      if (renameIn(pictures, name, aside) == FileStatus::Done) {
        removeSet(pictures, aside);
        renamed = renameIn(pictures, temporary, name);
      }
    }
  }
  if (renamed == FileStatus::Done) found = takeLocked(cache, name, set, reason);
  const std::size_t inUse = found == SetFound::Taken ? pruneLocked(cache, name) : 0;
  unlockFolder(pictures);
  if (renamed != FileStatus::Done) removeSet(pictures, temporary);
  if (inUse > 0) runDetached(pruneWhenReleased, nullptr);
  if (found == SetFound::Taken) return true;
  if (reason.empty()) {
    reason = "cannot store the pieces in " + pathIn(pictures, name) + ": " + systemErrorText();
  }
  set = TakenSet{};
  return false;
}

std::string rememberedHash(const PictureCache& cache, const FileIdentity& identity) {
  if (!cache.files.handle.isOpen()) return {};
  std::string hash = readNote(cache.files, fileKey(identity));
  return isHashName(hash) ? hash : std::string();
}

void rememberHash(PictureCache& cache, const FileIdentity& identity, const std::string& hash) {
  if (timeNow() - std::max(identity.dataChanged, identity.statusChanged) < SettledTime) return;
  if (!cache.files.handle.isOpen() &&
      openFolderIn(cache.pictures, FilesFolder, true, cache.files) != FileStatus::Done) {
    return;
  }
  writeNote(cache.files, fileKey(identity), hash);
}

}  // namespace pilework
