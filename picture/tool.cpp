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
// The tool is two programs. This one, pilework-picture, which the command runs, links no decoder,
// so that a start from the cache does not wait for SDL2_image and the libraries behind it to load;
// when the cache does not hold the picture it replaces itself with pilework-picture-cut
// (cut_tool.cpp), which takes the same steps with the decoders, from its own folder. What the two
// share is in tool_common.h.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "picture/cache.h"
#include "picture/tool_common.h"

namespace {

using namespace pilework;
using namespace pilework::tool;

constexpr int Unavailable = 69;  // EX_UNAVAILABLE

// Reads the open picture file piece by piece into its hash alone: the cache's lookup needs no
// copy of a large file.
int hashPictureFile(int descriptor, std::string& hash) {
  if (!pictureHashOfFile(descriptor, hash)) return failure(NoInput, std::strerror(errno));
  return 0;
}

// Replaces this process with pilework-picture-cut from the same folder, given the tool's own
// arguments as they are; returns only when that cannot be done.
int runCutter(char** arguments) {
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

}  // namespace

int main(int argc, char** argv) {
  ToolRun run;
  if (const int code = startRun(argc, argv, run); code != 0) return code;
  if (run.found == SetFound::Absent) {
    const int code = hashPictureFile(run.descriptor, run.name);
    close(run.descriptor);
    if (code != 0) return code;
    run.found = takeSet(run.cache, run.name, run.set, run.reason);
    if (run.found == SetFound::Absent) return runCutter(argv);
  }
  return finishRun(run);
}
