// The picture's header, read before any pixel is decoded: which format the file is in, how many
// pixels it declares and, for a JPEG, its EXIF orientation. The picture tool refuses a picture
// that declares too many pixels here, so a small file that claims a huge picture never gets the
// decoder to allocate it, and it hands the file to the decoder of the format found here only.
#pragma once

#include <cstdint>
#include <span>

namespace pilework {

enum class PictureFormat { Png, Jpeg, WebP, Gif, Bmp, Tiff, Tga };

// What readPictureHeader found.
enum class HeaderStatus {
  Found,     // format and size are known
  Unknown,   // not one of the formats above
  Damaged,   // the format's mark is there, but the header is cut short or invalid
  CutShort,  // a JPEG whose data ends before its end mark
};

struct PictureHeader {
  HeaderStatus status = HeaderStatus::Unknown;
  PictureFormat format = PictureFormat::Png;
  std::uint32_t width = 0;   // in pixels, above 0 when found
  std::uint32_t height = 0;  // in pixels, above 0 when found
  int orientation = 1;       // EXIF orientation 1 to 8; 1 for formats other than JPEG
};

// The most pixels a picture may have: more than any camera photo of up to 120 megapixels.
inline constexpr std::uint64_t MaxPicturePixels = std::uint64_t{1} << 27;

// Reads the header of the whole file `bytes`. Reads nothing outside `bytes`; the size limit is
// the caller's to apply.
PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes);

// The format's name as a player knows it ("PNG", "JPEG", ...).
const char* formatName(PictureFormat format);

}  // namespace pilework
