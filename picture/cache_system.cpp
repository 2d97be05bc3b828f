// The cache's file-system calls on POSIX systems (Linux): descriptors, the *at calls relative to
// an open folder with O_NOFOLLOW, flock for the cache's lock, and record locks for the sets in
// use.
//
// A set in use is held with a read record lock (fcntl F_SETLK) on each of its files, taken by
// the process that then becomes the game with execv. Record locks belong to the process and
// outlive the exec; they end when the process closes any descriptor of the file, which the
// game does once it has read the file (it opens each of its four pictures, reads it and closes
// it), or when the process ends. So a hold lasts exactly until the game has its pictures, with no
// clock, and cannot outlive a game that died. fileInUse asks with an open-file-description lock
// (F_OFD_GETLK), which conflicts with record locks even within one process.
#include "picture/cache_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pilework {

namespace {

int descriptor(const SystemHandle& handle) { return static_cast<int>(handle.get()); }
int descriptor(const OpenFolder& folder) { return descriptor(folder.handle); }

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What an open of `name` in `parent` that failed with `error` met there.
FileStatus failedOpen(int parent, const char* name, int error) {
  if (error == ENOENT) return FileStatus::Missing;
  struct stat info;
  if ((error == ELOOP || error == ENOTDIR) &&
      fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = error;
    return S_ISLNK(info.st_mode) ? FileStatus::Link : FileStatus::WrongKind;
  }
  errno = error;
  return FileStatus::Failed;
}

FileStatus openFolderAt(int parent, const std::string& name, bool create, OpenFolder& folder) {
  int opened = openat(parent, name.c_str(), FolderFlags);
  if (opened < 0 && errno == ENOENT && create) {
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return FileStatus::Failed;
    opened = openat(parent, name.c_str(), FolderFlags);
  }
  if (opened < 0) return failedOpen(parent, name.c_str(), errno);
  folder.handle = SystemHandle(opened);
  return FileStatus::Done;
}

}  // namespace

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  if (this != &other) {
    close();
    value_ = other.release();
  }
  return *this;
}

void SystemHandle::close() {
  if (value_ != -1) ::close(static_cast<int>(release()));
}

std::string systemErrorText() { return std::strerror(errno); }

bool cacheStart(std::string& path, std::string& gameFolder, std::string& reason) {
  const char* variable = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  gameFolder = "pilework";
  if (variable != nullptr && variable[0] == '/') {
    path = variable;
  } else if (home != nullptr && home[0] == '/') {
    path = std::string(home) + "/.cache";
  } else {
    reason = "no cache folder: neither XDG_CACHE_HOME nor HOME is set to an absolute path";
    return false;
  }
  return true;
}

std::string pathIn(const OpenFolder& folder, const std::string& name) {
  return folder.path + "/" + name;
}

FileStatus openStartFolder(const std::string& path, bool create, OpenFolder& folder) {
  folder.path = path;
  int opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0 && errno == ENOENT && create) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FileStatus::Failed;
    opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (opened < 0) return errno == ENOENT ? FileStatus::Missing : FileStatus::Failed;
  folder.handle = SystemHandle(opened);
  return FileStatus::Done;
}

FileStatus openFolderIn(const OpenFolder& parent, const std::string& name, bool create,
                        OpenFolder& folder) {
  folder.path = pathIn(parent, name);
  return openFolderAt(descriptor(parent), name, create, folder);
}

FileStatus makeFolderIn(const OpenFolder& parent, const std::string& name) {
  if (mkdirat(descriptor(parent), name.c_str(), 0700) == 0) return FileStatus::Done;
  return errno == EEXIST ? FileStatus::Exists : FileStatus::Failed;
}

bool folderAccess(const OpenFolder& folder, FolderAccess& access) {
  struct stat info;
  if (fstat(descriptor(folder), &info) != 0) return false;
  access.ownedByUser = info.st_uid == geteuid();
  access.writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return true;
}

FileStatus createFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file) {
  const int opened = openat(descriptor(folder), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (opened < 0) return errno == EEXIST ? FileStatus::Exists : FileStatus::Failed;
  file = SystemHandle(opened);
  return FileStatus::Done;
}

bool writeAll(const SystemHandle& file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(descriptor(file), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool flushToDisk(const SystemHandle& file) { return fsync(descriptor(file)) == 0; }

FileStatus openFileIn(const OpenFolder& folder, const std::string& name, SystemHandle& file,
                      std::uint64_t& size) {
  // Without waiting, so that a FIFO planted under a file's name cannot hold the tool up.
  const int opened = openat(descriptor(folder), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return failedOpen(descriptor(folder), name.c_str(), errno);
  SystemHandle handle(opened);
  struct stat info;
  if (fstat(opened, &info) != 0) return FileStatus::Failed;
  if (!S_ISREG(info.st_mode)) return FileStatus::WrongKind;
  size = static_cast<std::uint64_t>(info.st_size);
  file = std::move(handle);
  return FileStatus::Done;
}

bool readSome(std::intptr_t file, std::span<std::uint8_t> into, std::size_t& got) {
  while (true) {
    const ssize_t read = ::read(static_cast<int>(file), into.data(), into.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    got = static_cast<std::size_t>(read);
    return true;
  }
}

FileStatus renameIn(const OpenFolder& folder, const std::string& from, const std::string& to) {
  const int at = descriptor(folder);
  // rename(2) would replace an empty folder, and a file in place of a folder fails with
  // ENOTDIR: either way the name is taken.
  struct stat source;
  struct stat target;
  if (fstatat(at, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode) &&
      fstatat(at, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
    return FileStatus::Exists;
  }
  if (renameat(at, from.c_str(), at, to.c_str()) == 0) return FileStatus::Done;
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR || errno == EISDIR) {
    return FileStatus::Exists;
  }
  return errno == ENOENT ? FileStatus::Missing : FileStatus::Failed;
}

FileStatus removeFileIn(const OpenFolder& folder, const std::string& name) {
  if (unlinkat(descriptor(folder), name.c_str(), 0) == 0) return FileStatus::Done;
  return errno == ENOENT ? FileStatus::Missing : FileStatus::Failed;
}

FileStatus removeFolderIn(const OpenFolder& folder, const std::string& name) {
  if (unlinkat(descriptor(folder), name.c_str(), AT_REMOVEDIR) == 0) return FileStatus::Done;
  return errno == ENOENT ? FileStatus::Missing : FileStatus::Failed;
}

bool listFolder(const OpenFolder& folder, std::vector<FolderEntry>& entries) {
  // A descriptor of its own for the listing, which closedir closes.
  const int own = openat(descriptor(folder), ".", FolderFlags);
  if (own < 0) return false;
  DIR* listing = fdopendir(own);
  if (listing == nullptr) {
    close(own);
    return false;
  }
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info;
    if (fstatat(own, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry found;
    found.name = name;
    found.kind = S_ISDIR(info.st_mode)   ? EntryKind::Folder
                 : S_ISREG(info.st_mode) ? EntryKind::File
                 : S_ISLNK(info.st_mode) ? EntryKind::Link
                                         : EntryKind::Other;
    found.changed = nanoseconds(info.st_mtim);
    entries.push_back(std::move(found));
  }
  closedir(listing);
  return true;
}

bool touchFolder(const OpenFolder& folder) { return futimens(descriptor(folder), nullptr) == 0; }

std::int64_t timeNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

bool lockFolder(const OpenFolder& folder, bool exclusive) {
  while (flock(descriptor(folder), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void unlockFolder(const OpenFolder& folder) { flock(descriptor(folder), LOCK_UN); }

bool identifyFile(std::intptr_t file, FileIdentity& identity) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return false;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.dataChanged = nanoseconds(info.st_mtim);
  identity.statusChanged = nanoseconds(info.st_ctim);
  return true;
}

// A note is a symbolic link whose target is the text: made in one call, read in one, and
// renamed over the old one at once. It is only ever read, never followed.
bool writeNote(const OpenFolder& folder, const std::string& name, const std::string& text) {
  const std::string temporary = name + ".new-" + std::to_string(getpid());
  if (symlinkat(text.c_str(), descriptor(folder), temporary.c_str()) != 0) return false;
  if (renameat(descriptor(folder), temporary.c_str(), descriptor(folder), name.c_str()) == 0) {
    return true;
  }
  unlinkat(descriptor(folder), temporary.c_str(), 0);
  return false;
}

std::string readNote(const OpenFolder& folder, const std::string& name) {
  char text[128];
  const ssize_t length = readlinkat(descriptor(folder), name.c_str(), text, sizeof text);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return {};
  return std::string(text, static_cast<std::size_t>(length));
}

bool holdForGame(const SystemHandle& file) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  // Kept open across the exec: closing it there would end the lock.
  return fcntl(descriptor(file), F_SETLK, &lock) == 0 && fcntl(descriptor(file), F_SETFD, 0) == 0;
}

bool fileInUse(const OpenFolder& folder, const std::string& name) {
  const int file = openat(descriptor(folder), name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  // Asks whether a write lock could be taken: any read lock of another holder stands in its way.
  // The lock asked about is an open file description's, so this process's own holds count too.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool asked = fcntl(file, F_OFD_GETLK, &lock) == 0;
  close(file);
  return !asked || lock.l_type != F_UNLCK;
}

void startGameIn(const OpenFolder& folder, const std::string& game) {
  if (fchdir(descriptor(folder)) != 0) return;
  setenv("PWD", folder.path.c_str(), 1);
  // The held files' descriptors stay open across the exec (holdForGame made them so); every
  // other descriptor of this program is close-on-exec.
  char* const args[] = {const_cast<char*>(game.c_str()), nullptr};
  execv(game.c_str(), args);
}

bool runDetached(void (*work)(void*), void* argument) {
  // Twice forked, so that the worker is no child of the game this process becomes, which would
  // never wait for it.
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    setsid();
    if (fork() == 0) {
      const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
      for (int stream = 0; stream < 3; ++stream) {
        if (nothing < 0 || dup2(nothing, stream) < 0) close(stream);
      }
      work(argument);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pilework
