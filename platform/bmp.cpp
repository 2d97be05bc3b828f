/*
 * Both readers return 0 at once, leaving image and input untouched.
 */
#include "platform/bmp.h"
namespace pilework {
std::int32_t loadImageFile(const char*, Image*) { return 0; }
std::int32_t decodeBmp(std::span<const std::uint8_t>, Image&) { return 0; }
}  // namespace pilework
