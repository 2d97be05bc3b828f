// The shared steps. Only a picture of an acceptable size is decoded: the header is read and
// checked before the decoder sees a byte.
#include "picture/make_pieces.h"

#include <system_error>
#include <thread>

#include "picture/cut.h"
#include "picture/decode.h"
#include "picture/fit.h"
#include "picture/header.h"
#include "picture/sdl_memory.h"

namespace pilework {

int cutPictureFile(std::span<const std::uint8_t> bytes, std::string& name, PieceFiles& files,
                   std::string& reason, void (*headerPassed)()) {
  const PictureHeader header = readPictureHeader(bytes);
  if (reason = headerRefusal(header); !reason.empty()) return DataError;
  if (headerPassed != nullptr) {
    // SDL's memory functions are set first: what the caller starts beside the decode may call
    // SDL, and they must not change under it.
    useLargePagesForSdl();
    headerPassed();
  }
  PieceShades shades;
  std::jthread helper;
  const auto help = [&shades, &name, bytes] {
    name = pictureHash(bytes);
    shades = pieceShades();
  };
  try {
    helper = std::jthread(help);
  } catch (const std::system_error&) {
    help();
  }
  const std::unique_ptr<DecodedPicture> decoded = decodePicture(bytes, header);
  if (!decoded) {
    reason = std::string(formatName(header.format)) +
             " data damaged, cut short or in a form that cannot be read";
    return DataError;
  }
  const Canvas canvas = fitToCanvas(decoded->source(), header.orientation);
  if (helper.joinable()) helper.join();
  const std::array<PiecePicture, KindCount> pieces = cutPieces(canvas, shades);
  for (std::size_t i = 0; i < pieces.size(); ++i) files[i] = pieceBmp(pieces[i]);
  return 0;
}

}  // namespace pilework
