// The cache. Folders are only ever removed file by file, naming the four piece files, and then
// with rmdir, so a folder that holds anything else, or a link, is never taken away with it.
#include "picture/cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pilework {

namespace {

constexpr const char* TemporaryPrefix = ".new-";
constexpr std::time_t TemporaryLifetime = 3600;  // seconds

std::string errorText(int error) { return std::strerror(error); }

// The size of a piece's BMP file: 54 header bytes and rows of 3 bytes a pixel, padded to 4.
off_t bmpSize(const PieceImageFile& file) {
  const off_t row = (static_cast<off_t>(file.width) * 3 + 3) / 4 * 4;
  return 54 + row * file.height;
}

bool makeFolder(const std::string& path, std::string& reason) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  const int error = errno;
  struct stat info;
  if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  reason =
      "cannot make the cache folder " + path + ": " + errorText(error == EEXIST ? ENOTDIR : error);
  return false;
}

bool writeWhole(int descriptor, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Writes `bytes` to the new file `path` and flushes it to the disk; 0, or the error.
int writePieceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return errno;
  const bool written = writeWhole(descriptor, bytes) && fsync(descriptor) == 0;
  const int error = errno;
  if (close(descriptor) != 0 && written) return errno;
  return written ? 0 : error;
}

// Removes the piece files of the folder `name` in `parent` and then the folder, if it is empty.
void removeSet(int parent, const char* name) {
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  for (const PieceImageFile& file : PieceImageFiles) unlinkat(folder, file.fileName, 0);
  close(folder);
  unlinkat(parent, name, AT_REMOVEDIR);
}

bool isHashName(const char* name) {
  const std::size_t length = std::strlen(name);
  return length == 32 && std::all_of(name, name + length, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

static std::string hashText(XXH128_hash_t hash) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint64_t half : {hash.high64, hash.low64}) {
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(Digits[(half >> shift) & 15U]);
  }
  return text;
}

std::string pictureHash(std::span<const std::uint8_t> bytes) {
  return hashText(XXH3_128bits(bytes.data(), bytes.size()));
}

bool pictureHashOfFile(int descriptor, std::string& hash) {
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  // A piece that stays in the processor's cache while it is hashed.
  std::vector<std::uint8_t> piece(std::size_t{256} << 10);
  while (true) {
    const ssize_t got = read(descriptor, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    XXH3_128bits_update(&state, piece.data(), static_cast<std::size_t>(got));
  }
  hash = hashText(XXH3_128bits_digest(&state));
  return true;
}

namespace {

constexpr const char* FilesFolder = "files";
constexpr std::time_t SettledSeconds = 2;

// The name of a file's link: the hash of its five status fields.
std::string fileKey(const struct stat& info) {
  const std::uint64_t fields[] = {static_cast<std::uint64_t>(info.st_dev),
                                  static_cast<std::uint64_t>(info.st_ino),
                                  static_cast<std::uint64_t>(info.st_size),
                                  static_cast<std::uint64_t>(info.st_mtim.tv_sec),
                                  static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
                                  static_cast<std::uint64_t>(info.st_ctim.tv_sec),
                                  static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
  return hashText(XXH3_128bits(fields, sizeof fields));
}

}  // namespace

std::string rememberedHash(const std::string& pictures, const struct stat& info) {
  const std::string link = pictures + "/" + FilesFolder + "/" + fileKey(info);
  char target[64];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  target[length] = '\0';
  return isHashName(target) ? std::string(target) : std::string();
}

void rememberHash(const std::string& pictures, const struct stat& info, const std::string& hash) {
  if (std::time(nullptr) - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < SettledSeconds) {
    return;
  }
  const std::string files = pictures + "/" + FilesFolder;
  if (mkdir(files.c_str(), 0700) != 0 && errno != EEXIST) return;
  const std::string link = files + "/" + fileKey(info);
  // Made under a name of its own and renamed over the old link, if there is one.
  const std::string temporary = link + TemporaryPrefix + std::to_string(getpid());
  if (symlink(hash.c_str(), temporary.c_str()) != 0) return;
  if (rename(temporary.c_str(), link.c_str()) != 0) unlink(temporary.c_str());
}

std::string picturesFolder(std::string& reason) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/pilework/pictures";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/pilework/pictures";
  reason = "no cache folder: neither XDG_CACHE_HOME nor HOME is set to an absolute path";
  return {};
}

bool makePicturesFolder(const std::string& pictures, std::string& reason) {
  // The cache's own folder, then pilework/, then pictures/.
  const std::string pilework = pictures.substr(0, pictures.rfind('/'));
  const std::string base = pilework.substr(0, pilework.rfind('/'));
  return makeFolder(base, reason) && makeFolder(pilework, reason) && makeFolder(pictures, reason);
}

bool holdsWholeSet(const std::string& folder) {
  for (const PieceImageFile& file : PieceImageFiles) {
    struct stat info;
    const std::string path = folder + "/" + file.fileName;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != bmpSize(file)) {
      return false;
    }
  }
  return true;
}

bool storeSet(const std::string& pictures, const std::string& name, const PieceFiles& files,
              std::string& reason) {
  std::string temporary = pictures + "/" + TemporaryPrefix + "XXXXXX";
  if (mkdtemp(temporary.data()) == nullptr) {
    reason = "cannot write into the cache folder " + pictures + ": " + errorText(errno);
    return false;
  }
  const auto discard = [&](const std::string& setName) {
    const int parent = open(pictures.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
      removeSet(parent, setName.c_str());
      close(parent);
    }
  };
  const std::string temporaryName = temporary.substr(pictures.size() + 1);
  const auto fail = [&](const std::string& what, int error) {
    reason = what + ": " + errorText(error);
    discard(temporaryName);
    return false;
  };
  // The four files are written and flushed at once, each by a thread of its own, so that their
  // flushes to the disk overlap; the first file that failed, in their order, gives the reason.
  std::array<int, KindCount> errors{};
  const auto writeFile = [&](std::size_t i) {
    const std::string path = temporary + "/" + PieceImageFiles[i].fileName;
    errors[i] = writePieceFile(path, files[i]);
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
      return fail("cannot write " + temporary + "/" + PieceImageFiles[i].fileName, errors[i]);
    }
  }
  const std::string folder = pictures + "/" + name;
  if (rename(temporary.c_str(), folder.c_str()) == 0) return true;
  const int error = errno;
  if ((error == ENOTEMPTY || error == EEXIST) && holdsWholeSet(folder)) {
    // Another run stored the same picture first: its set is as good as ours.
    discard(temporaryName);
    return true;
  }
  if (error == ENOTEMPTY || error == EEXIST) {
    // A folder of this name without a whole set, which no run of ours leaves: replace it.
    discard(name);
    if (rename(temporary.c_str(), folder.c_str()) == 0) return true;
  }
  return fail("cannot store the pieces in " + folder, errno);
}

void markPlayed(const std::string& folder) { utimensat(AT_FDCWD, folder.c_str(), nullptr, 0); }

namespace {

// Removes the links of files/ whose set is gone, and links that are not ours.
void forgetRemovedSets(const std::string& pictures) {
  const std::string files = pictures + "/" + FilesFolder;
  DIR* listing = opendir(files.c_str());
  if (listing == nullptr) return;
  const int folder = dirfd(listing);
  std::vector<std::string> gone;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const ssize_t length = readlinkat(folder, entry->d_name, target, sizeof target - 1);
    if (length > 0) target[length] = '\0';
    struct stat set;
    if (length <= 0 || !isHashName(target) || stat((pictures + "/" + target).c_str(), &set) != 0) {
      gone.emplace_back(entry->d_name);
    }
  }
  // Only links are removed: unlinkat without AT_REMOVEDIR never takes a folder.
  for (const std::string& name : gone) unlinkat(folder, name.c_str(), 0);
  closedir(listing);
}

}  // namespace

void pruneCache(const std::string& pictures) {
  DIR* listing = opendir(pictures.c_str());
  if (listing == nullptr) return;
  const int parent = dirfd(listing);
  const std::time_t now = std::time(nullptr);
  struct Set {
    struct timespec played;
    std::string name;
  };
  std::vector<Set> sets;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    struct stat info;
    if (fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
      continue;
    }
    if (isHashName(entry->d_name)) {
      sets.push_back({info.st_mtim, entry->d_name});
    } else if (std::strncmp(entry->d_name, TemporaryPrefix, std::strlen(TemporaryPrefix)) == 0 &&
               now - info.st_mtim.tv_sec > TemporaryLifetime) {
      stale.emplace_back(entry->d_name);
    }
  }
  if (sets.size() > KeptPictures) {
    // Newest first; the name breaks ties so that the order does not depend on the listing.
    std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) {
      if (a.played.tv_sec != b.played.tv_sec) return a.played.tv_sec > b.played.tv_sec;
      if (a.played.tv_nsec != b.played.tv_nsec) return a.played.tv_nsec > b.played.tv_nsec;
      return a.name < b.name;
    });
    for (std::size_t i = KeptPictures; i < sets.size(); ++i) stale.push_back(sets[i].name);
  }
  for (const std::string& name : stale) removeSet(parent, name.c_str());
  closedir(listing);
  forgetRemovedSets(pictures);
}

}  // namespace pilework
