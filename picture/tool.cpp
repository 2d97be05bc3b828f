// The picture tool: `pilework-picture PICTURE` makes the four piece pictures of PICTURE, or finds
// them in the cache, and prints the folder that holds them. `pilework-picture --play GAME PICTURE`,
// which the pilework command runs, becomes GAME in that folder instead, with the set's files held
// until GAME has read them (cache.h). Failures are one line, "pilework: PICTURE: reason", on the
// standard error stream, and a code of sysexits(3):
//   64 the tool was called without exactly one picture;
//   65 the file is not a picture that can be used (no known format, damaged, too large);
//   66 the file cannot be opened or read, or is not a regular file;
//   69 the cutter beside the tool cannot be started;
//   73 there is no cache folder the pieces can be written to, or it is not safe to use: a link
//      where a folder should be, another user's, or writable by others;
//   126, 127 as a shell's, when GAME cannot be started (127: not found).
//
// The order of the work keeps a second start cheap and a bad file harmless: the file is read
// whole (it is only read, never written), its hash names its folder, and a folder that holds a
// whole set is used as it is; a file met before and unchanged since is not even read. Only then is
// the header read and checked, before the decoder sees a byte, and only a picture of an acceptable
// size is decoded, fitted, cut and stored; the cache's folders are made only for a set that is
// ready to be stored. The cutter reads the file once more, the bytes it decodes, and hashes those
// while they decode.
//
// This file builds two programs. pilework-picture, which the command runs, links no decoder, so
// that a start from the cache does not wait for SDL2_image and the libraries behind it to load;
// when the cache does not hold the picture it replaces itself with pilework-picture-cut, the
// same steps built with the decoders (PILEWORK_PICTURE_DECODES), from its own folder.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "picture/cache.h"
#include "picture/make_pieces.h"

#ifdef PILEWORK_PICTURE_DECODES
#include "picture/large_pages.h"
#endif

namespace {

using namespace pilework;

const char* picturePath = "";
char** arguments = nullptr;  // the tool's own, which the cutter is given as they are

int failure(int code, const std::string& reason) {
  std::fprintf(stderr, "pilework: %s: %s\n", picturePath, reason.c_str());
  return code;
}

// Opens the picture file and checks it; on success `descriptor` is open on it and `info` holds
// its status. Opening without blocking means a FIFO or a device cannot hold the tool up; only a
// regular file is read.
int openPictureFile(int& descriptor, struct stat& info) {
  descriptor = open(picturePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return failure(NoInput, std::strerror(errno));
  int code = 0;
  if (fstat(descriptor, &info) != 0) {
    code = failure(NoInput, std::strerror(errno));
  } else if (S_ISDIR(info.st_mode)) {
    code = failure(NoInput, std::strerror(EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    code = failure(NoInput, "not a regular file");
  } else if (std::string reason;
             checkFileSize(static_cast<std::uint64_t>(info.st_size), reason) != 0) {
    code = failure(DataError, reason);
  }
  if (code != 0) close(descriptor);
  return code;
}

#ifdef PILEWORK_PICTURE_DECODES
// Reads all of the open picture file into `bytes`, which the cutter hashes and decodes. A file
// that shrinks meanwhile is read as far as it goes; one that grows, as far as it was.
int readPictureFile(int descriptor, const struct stat& info, std::unique_ptr<ByteBuffer>& bytes) {
  bytes = std::make_unique<ByteBuffer>(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = read(descriptor, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(NoInput, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes->shrink(done);
  return 0;
}

#else
// Reads the open picture file piece by piece into its hash alone: the cache's lookup needs no
// copy of a large file.
int hashPictureFile(int descriptor, std::string& hash) {
  if (!pictureHashOfFile(descriptor, hash)) return failure(NoInput, std::strerror(errno));
  return 0;
}
#endif

#ifdef PILEWORK_PICTURE_DECODES
// Cuts the whole file `bytes` (picture/make_pieces.h); a picture that cannot be used gets its
// line here.
int cutPicture(std::span<const std::uint8_t> bytes, std::string& name, PieceFiles& files) {
  std::string reason;
  const int code = cutPictureFile(bytes, name, files, reason);
  return code == 0 ? 0 : failure(code, reason);
}

#else
constexpr int Unavailable = 69;  // EX_UNAVAILABLE

// Replaces this process with pilework-picture-cut from the same folder, for the same picture;
// returns only when that cannot be done.
int runCutter() {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) {
    return failure(Unavailable, std::string("cannot find the picture cutter: ") +
                                    std::strerror(length < 0 ? errno : ENAMETOOLONG));
  }
  self.resize(static_cast<std::size_t>(length));
  const std::string cutter = self.substr(0, self.rfind('/') + 1) + "pilework-picture-cut";
  arguments[0] = const_cast<char*>(cutter.c_str());
  execv(cutter.c_str(), arguments);
  return failure(Unavailable, "cannot start " + cutter + ": " + std::strerror(errno));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // `pilework-picture PICTURE` prints the set's folder; with `--play GAME`, which the pilework
  // command gives, the tool becomes GAME in that folder, holding the set until GAME has read it.
  const bool play = argc == 4 && std::strcmp(argv[1], "--play") == 0;
  if (argc != 2 && !play) {
    std::fprintf(stderr, "usage: pilework-picture [--play GAME] PICTURE\n");
    return UsageError;
  }
  picturePath = argv[argc - 1];
  arguments = argv;

  int descriptor = -1;
  struct stat info;
  if (const int code = openPictureFile(descriptor, info); code != 0) return code;
  FileIdentity identity;
  identifyFile(descriptor, identity);
  std::string reason;
  PictureCache cache;
  if (!openCache(cache, false, reason)) {
    close(descriptor);
    return failure(CannotCreate, reason);
  }
  // A file the cache has met unchanged is known by its hash without being read again.
  std::string name = rememberedHash(cache, identity);
  TakenSet set;
  SetFound found = name.empty() ? SetFound::Absent : takeSet(cache, name, set, reason);
  const bool remembered = found == SetFound::Taken;
  if (found == SetFound::Absent) {
#ifdef PILEWORK_PICTURE_DECODES
    // The tool found no whole set for this file a moment ago, so it is cut without looking
    // again; should another run store the same set meanwhile, storeSet takes that one.
    std::unique_ptr<ByteBuffer> bytes;
    const int code = readPictureFile(descriptor, info, bytes);
    close(descriptor);
    if (code != 0) return code;
    // A picture that cannot be used leaves nothing behind, not even the cache's folders.
    PieceFiles files;
    if (const int cut = cutPicture({bytes->data(), bytes->size()}, name, files); cut != 0) {
      return cut;
    }
    bytes.reset();
    if (!openCache(cache, true, reason) || !storeSet(cache, name, files, set, reason)) {
      return failure(CannotCreate, reason);
    }
    found = SetFound::Taken;
#else
    const int code = hashPictureFile(descriptor, name);
    close(descriptor);
    if (code != 0) return code;
    found = takeSet(cache, name, set, reason);
    if (found == SetFound::Absent) return runCutter();
#endif
  } else {
    close(descriptor);
  }
  if (found == SetFound::Refused) return failure(CannotCreate, reason);
  if (!remembered) rememberHash(cache, identity, name);
  if (play) {
    startGameIn(set.folder, argv[2]);
    const int error = errno;
    std::fprintf(stderr, "pilework: cannot start %s: %s\n", argv[2], std::strerror(error));
    return error == ENOENT ? 127 : 126;  // as a shell reports a command it cannot run
  }
  if (std::printf("%s\n", set.folder.path.c_str()) < 0 || std::fflush(stdout) != 0) {
    return failure(CannotCreate, "cannot write the folder's name");
  }
  return 0;
}
