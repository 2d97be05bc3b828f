// Decoding a player's picture with the desktop's own decoders (SDL2_image over libpng,
// libjpeg-turbo, libwebp, libtiff and SDL's own BMP and GIF readers), one format at a time: the
// format that the header reader found, so no other decoder ever sees the file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "picture/fit.h"
#include "picture/header.h"

namespace pilework {

// A decoded picture; fitToCanvas reads it through source(), which stays valid as long as this
// object lives.
class DecodedPicture {
 public:
  virtual ~DecodedPicture() = default;
  virtual const SourcePicture& source() const = 0;
};

// Decodes the whole file `bytes`, whose header readPictureHeader found as `header`, with the
// decoder of its format. Null when the decoder refuses it (damaged data, a file cut short, a form
// it does not read) or gives a picture of no or too many pixels.
std::unique_ptr<DecodedPicture> decodePicture(std::span<const std::uint8_t> bytes,
                                              const PictureHeader& header);

// The same from the open file `descriptor` of `size` bytes, read from its start at offsets of
// its own, so that the descriptor's offset stays where it was and another thread may read it.
// POSIX only (decode_file.cpp).
std::unique_ptr<DecodedPicture> decodePictureFile(int descriptor, std::uint64_t size,
                                                  const PictureHeader& header);

}  // namespace pilework
