// The picture's header, read before any pixel is decoded: which format the file is in, how many
// pixels it declares, for a JPEG its EXIF orientation and its colours, and whether the file holds
// as much data as the header declares. The picture tool refuses a picture that declares too many
// pixels here, so a small file that claims a huge picture never gets the decoder to allocate it,
// and it hands the file to the decoder of the format found here only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pilework {

enum class PictureFormat { Png, Jpeg, WebP, Gif, Bmp, Tiff, Tga };

// What readPictureHeader found.
enum class HeaderStatus {
  Found,        // format and size are known, and the file holds the data they call for
  Unknown,      // not one of the formats above
  Damaged,      // the format's mark is there, but the header is cut short or invalid
  CutShort,     // the picture's data ends before what its header declares
  TooLarge,     // more than MaxPicturePixels pixels, or a side longer than MaxPictureSide
  Unsupported,  // a valid file in a form the decoders do not read; `unsupported` says which
};

// How a JPEG's decoder hands back its pixels.
enum class JpegColours {
  Rgb,          // red, green and blue (from YCbCr, RGB or grey)
  Ink,          // cyan, magenta, yellow and black ink (CMYK or YCCK), 255 for full ink
  InvertedInk,  // the same, 0 for full ink, as every file with Adobe's marker stores it
};

struct PictureHeader {
  HeaderStatus status = HeaderStatus::Unknown;
  PictureFormat format = PictureFormat::Png;
  std::uint32_t width = 0;   // in pixels, above 0 when found, too large or cut short
  std::uint32_t height = 0;  // in pixels, above 0 when found, too large or cut short
  int orientation = 1;       // EXIF orientation 1 to 8; 1 for formats other than JPEG
  JpegColours colours = JpegColours::Rgb;
  const char* unsupported = "";  // for Unsupported, what is not supported, as a player reads it
};

// The most pixels a picture may have: more than any camera photo of up to 120 megapixels.
inline constexpr std::uint64_t MaxPicturePixels = std::uint64_t{1} << 27;
// The longest side a picture may have: the most that libpng reads, and more than a panorama's.
inline constexpr std::uint32_t MaxPictureSide = 1000000;

// Reads `count` bytes at `offset` of a file into `out`; returns how many it read, fewer only at
// the file's end or when the file cannot be read.
using ReadAt =
    std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t count)>;

// Reads the header of the file of `size` bytes that `read` reads, and then, for a picture of an
// acceptable size only, checks that the file holds its data: a JPEG's end mark after its first
// scan, a GIF's first image's data blocks, a TGA's pixels (run-length packets counted), a BMP's
// and a TIFF's pixel data by the offsets and sizes their headers give, a WebP's RIFF length. The
// header is read from the first bytes; the file is read further only for these checks. Reads
// nothing beyond `size`.
PictureHeader readPictureHeader(const ReadAt& read, std::uint64_t size);

// The same over a whole file in memory.
PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes);

// Why a picture with `header` cannot be used, as the one line tells a player ("JPEG data cut
// short"); empty for a header that was found.
std::string headerRefusal(const PictureHeader& header);

// The format's name as a player knows it ("PNG", "JPEG", ...).
const char* formatName(PictureFormat format);

}  // namespace pilework
