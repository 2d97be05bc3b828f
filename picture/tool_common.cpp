// The start and the end of a run of the picture tool, and its failure line (tool_common.h).
#include "picture/tool_common.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "picture/cache.h"
#include "picture/header.h"

namespace pilework::tool {

namespace {

// The largest picture file read: beyond any picture of MaxPicturePixels pixels stored sensibly.
constexpr off_t MaxFileBytes = off_t{1} << 30;

const char* picturePath = "";
std::string shownPath;  // picturePath as the one line shows it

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

}  // namespace

int failure(int code, const std::string& reason) {
  std::fprintf(stderr, "pilework: %s: %s\n", shownPath.c_str(), reason.c_str());
  return code;
}

int startRun(int argc, char** argv, ToolRun& run) {
  // `pilework-picture PICTURE` prints the set's folder; with `--play GAME`, which the pilework
  // command gives, the tool becomes GAME in that folder, holding the set until GAME has read it.
  const bool play = argc == 4 && std::strcmp(argv[1], "--play") == 0;
  if (argc != 2 && !play) {
    std::fprintf(stderr, "usage: pilework-picture [--play GAME] PICTURE\n");
    return UsageError;
  }
  if (play) run.game = argv[2];
  picturePath = argv[argc - 1];
  shownPath = escapedName(picturePath);

  if (const int code = openPictureFile(run.descriptor, run.info); code != 0) return code;
  identifyFile(run.descriptor, run.identity);
  if (!openCache(run.cache, false, run.reason)) {
    close(run.descriptor);
    return failure(CannotCreate, run.reason);
  }
  // A file the cache has met unchanged is known by its hash without being read again.
  run.name = rememberedHash(run.cache, run.identity);
  run.found =
      run.name.empty() ? SetFound::Absent : takeSet(run.cache, run.name, run.set, run.reason);
  run.remembered = run.found == SetFound::Taken;
  if (run.found != SetFound::Absent) {
    close(run.descriptor);
    return 0;
  }
  const int code = checkPictureHeader(run.descriptor, run.info, run.header);
  if (code != 0) close(run.descriptor);
  return code;
}

int finishRun(ToolRun& run) {
  if (run.found == SetFound::Refused) return failure(CannotCreate, run.reason);
  if (!run.remembered) rememberHash(run.cache, run.identity, run.name);
  if (run.game != nullptr) {
    startGameIn(run.set.folder, run.game);
    const int error = errno;
    std::fprintf(stderr, "pilework: cannot start %s: %s\n", run.game, std::strerror(error));
    return error == ENOENT ? 127 : 126;  // as a shell reports a command it cannot run
  }
  if (std::printf("%s\n", run.set.folder.path.c_str()) < 0 || std::fflush(stdout) != 0) {
    return failure(CannotCreate, "cannot write the folder's name");
  }
  return 0;
}

}  // namespace pilework::tool
