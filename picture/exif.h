// The one EXIF tag the picture tool looks at: the orientation, which tells how a camera or phone
// held the picture, so that a photo comes out upright.
#pragma once

#include <cstdint>
#include <span>

namespace pilework {

// The orientation (1 to 8, as EXIF numbers them) in `tiff`, the body of a JPEG's EXIF segment
// after its "Exif\0\0" mark: a TIFF header and the first directory, whose Orientation tag
// (0x0112, one SHORT) is read. 1 (upright) when the tag is missing, out of range or the bytes do
// not hold it; the reader reads nothing outside `tiff`.
int exifOrientation(std::span<const std::uint8_t> tiff);

}  // namespace pilework
