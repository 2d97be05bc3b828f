// The picture header readers' fuzz entry point: any bytes, read as a whole picture file and as
// the body of an EXIF segment. Beyond what the sanitizers watch (no read out of bounds, no
// undefined behaviour), a header that is found, too large or cut short has a size of at least one
// pixel each way and an orientation from 1 to 8, and the EXIF reader always answers 1 to 8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/exif.h"
#include "picture/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const pilework::PictureHeader header = pilework::readPictureHeader(bytes);
  using pilework::HeaderStatus;
  const bool sized = header.status == HeaderStatus::Found ||
                     header.status == HeaderStatus::CutShort ||
                     header.status == HeaderStatus::TooLarge;
  if (sized && (header.width == 0 || header.height == 0 || header.orientation < 1 ||
                header.orientation > 8)) {
    std::abort();
  }
  const int orientation = pilework::exifOrientation(bytes);
  if (orientation < 1 || orientation > 8) std::abort();
  return 0;
}
