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
// The order of the work keeps a second start cheap and a bad file harmless. A file met before
// and unchanged since is known by its hash without being read at all. Any other file has its
// header read from its first bytes and checked, sizes and all, before anything else, so a file
// that is no picture or claims too many pixels is refused before it is read further, let alone
// hashed or decoded; then the checks that it holds the data its header declares read as much of
// it as they need. Only then is the file hashed, its hash naming its folder, and a folder that
// holds a whole set is used as it is. Only a picture of an acceptable size is decoded, fitted, cut
// and stored; the cache's folders are made only for a set that is ready to be stored. The cutter
// decodes straight from the file, and hashes it on another thread meanwhile, so no copy of the
// file is held in memory.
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
#include <string>

#include "picture/cache.h"
#include "picture/header.h"

#ifdef PILEWORK_PICTURE_DECODES
#include <system_error>
#include <thread>

#include "picture/cut.h"
#include "picture/decode.h"
#include "picture/fit.h"
#endif

namespace {

using namespace pilework;

constexpr int UsageError = 64;    // EX_USAGE
constexpr int DataError = 65;     // EX_DATAERR
constexpr int NoInput = 66;       // EX_NOINPUT
constexpr int CannotCreate = 73;  // EX_CANTCREAT

// The largest picture file read: beyond any picture of MaxPicturePixels pixels stored sensibly.
constexpr off_t MaxFileBytes = off_t{1} << 30;

const char* picturePath = "";
char** arguments = nullptr;  // the tool's own, which the cutter is given as they are
std::string shownPath;       // picturePath as the one line shows it

// The file's name as one line can show it: control characters and the backslash written as C
// escapes, so that a name cannot split the line or pass for another.
std::string escapedName(const char* name) {
  std::string shown;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char Digits[] = "0123456789abcdef";
      shown += "\\x";
      shown += Digits[byte >> 4];
      shown += Digits[byte & 15U];
    } else {
      shown += *c;
    }
  }
  return shown;
}

int failure(int code, const std::string& reason) {
  std::fprintf(stderr, "pilework: %s: %s\n", shownPath.c_str(), reason.c_str());
  return code;
}

// Opens the picture file and checks it; on success `descriptor` is open on it and `info` holds
// its status. Opening without blocking means a FIFO or a device cannot hold the tool up; only a
// regular file is read. Some that are not, such as a socket, cannot even be opened.
int openPictureFile(int& descriptor, struct stat& info) {
  descriptor = open(picturePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    if (stat(picturePath, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return failure(NoInput, "not a regular file");
    }
    return failure(NoInput, std::strerror(error));
  }
  int code = 0;
  if (fstat(descriptor, &info) != 0) {
    code = failure(NoInput, std::strerror(errno));
  } else if (S_ISDIR(info.st_mode)) {
    code = failure(NoInput, std::strerror(EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    code = failure(NoInput, "not a regular file");
  } else if (info.st_size == 0) {
    code = failure(DataError, "empty file, not a picture");
  } else if (info.st_size > MaxFileBytes) {
    code = failure(DataError, "too large a file for a picture (more than 1 GiB)");
  }
  if (code != 0) close(descriptor);
  return code;
}

// Reads the open file at offsets of its own, leaving the descriptor's offset where it is.
ReadAt readerOf(int descriptor) {
  return [descriptor](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got =
          pread(descriptor, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  };
}

// Reads and checks the header of the open picture file, and that the file holds the data the
// header declares: 0 for a picture that can be decoded, else the failure's code.
int checkPictureHeader(int descriptor, const struct stat& info, PictureHeader& header) {
  header = readPictureHeader(readerOf(descriptor), static_cast<std::uint64_t>(info.st_size));
  const std::string refusal = headerRefusal(header);
  return refusal.empty() ? 0 : failure(DataError, refusal);
}

#ifndef PILEWORK_PICTURE_DECODES
// Reads the open picture file piece by piece into its hash alone: the cache's lookup needs no
// copy of a large file.
int hashPictureFile(int descriptor, std::string& hash) {
  if (!pictureHashOfFile(descriptor, hash)) return failure(NoInput, std::strerror(errno));
  return 0;
}
#endif

#ifdef PILEWORK_PICTURE_DECODES
// Whether the file whose status was `before` is, by its status now, as it was: a file written
// while it was decoded and hashed could give pieces of other bytes than those hashed.
bool unchanged(int descriptor, const struct stat& before) {
  struct stat now;
  return fstat(descriptor, &now) == 0 && now.st_size == before.st_size &&
         now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

// Hashes, decodes, fits and cuts the open picture file of `header`: its hash in `name`, its
// pieces' BMP files in `files`. The hash and the pieces' outline, which is the same for every
// picture, are worked out on a thread of their own while the picture decodes, which takes
// longer; the hash reads the file through the descriptor's offset, the decoder at its own.
int cutPicture(int descriptor, const struct stat& info, const PictureHeader& header,
               std::string& name, PieceFiles& files) {
  PieceShades shades;
  bool hashed = false;
  int hashError = 0;
  std::jthread helper;
  const auto help = [&shades, &name, &hashed, &hashError, descriptor] {
    hashed = pictureHashOfFile(descriptor, name);
    hashError = errno;
    shades = pieceShades();
  };
  try {
    helper = std::jthread(help);
  } catch (const std::system_error&) {
    help();
  }
  const std::unique_ptr<DecodedPicture> decoded =
      decodePictureFile(descriptor, static_cast<std::uint64_t>(info.st_size), header);
  if (!decoded) {
    return failure(DataError, std::string(formatName(header.format)) +
                                  " data damaged, cut short or in a form that cannot be read");
  }
  const Canvas canvas = fitToCanvas(decoded->source(), header.orientation);
  if (helper.joinable()) helper.join();
  if (!hashed) return failure(NoInput, std::strerror(hashError));
  if (!unchanged(descriptor, info)) return failure(NoInput, "changed while it was read");
  const std::array<PiecePicture, KindCount> pieces = cutPieces(canvas, shades);
  for (std::size_t i = 0; i < pieces.size(); ++i) files[i] = pieceBmp(pieces[i]);
  return 0;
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
  shownPath = escapedName(picturePath);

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
    PictureHeader header;
    if (const int code = checkPictureHeader(descriptor, info, header); code != 0) {
      close(descriptor);
      return code;
    }
#ifdef PILEWORK_PICTURE_DECODES
    // The tool found no whole set for this file a moment ago, so it is cut without looking
    // again; should another run store the same set meanwhile, storeSet takes that one.
    // A picture that cannot be used leaves nothing behind, not even the cache's folders.
    PieceFiles files;
    const int cut = cutPicture(descriptor, info, header, name, files);
    close(descriptor);
    if (cut != 0) return cut;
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
