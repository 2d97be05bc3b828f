// pilework-picture-cut, the part of the picture tool (tool.cpp) that decodes: pilework-picture
// hands over to it, with its own arguments, a picture that the cache does not hold. It takes the
// same first steps (tool_common.h); for a file whose set is still not in the cache it hashes,
// decodes, fits and cuts the picture and stores the set.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "picture/cache.h"
#include "picture/cut.h"
#include "picture/decode.h"
#include "picture/fit.h"
#include "picture/header.h"
#include "picture/tool_common.h"

namespace {

using namespace pilework;
using namespace pilework::tool;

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

}  // namespace

int main(int argc, char** argv) {
  ToolRun run;
  if (const int code = startRun(argc, argv, run); code != 0) return code;
  if (run.found == SetFound::Absent) {
    // The tool found no whole set for this file a moment ago, so it is cut without looking
    // again; should another run store the same set meanwhile, storeSet takes that one.
    // A picture that cannot be used leaves nothing behind, not even the cache's folders.
    PieceFiles files;
    const int cut = cutPicture(run.descriptor, run.info, run.header, run.name, files);
    close(run.descriptor);
    if (cut != 0) return cut;
    if (!openCache(run.cache, true, run.reason) ||
        !storeSet(run.cache, run.name, files, run.set, run.reason)) {
      return failure(CannotCreate, run.reason);
    }
    run.found = SetFound::Taken;
  }
  return finishRun(run);
}
