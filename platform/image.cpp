#include "platform/image.h"
namespace pilework {
Image* createImage(std::int32_t, std::int32_t, std::uint32_t, std::int32_t, std::uint32_t) { return nullptr; }
void rebuildOpaqueSpans(Image&) {}
}  // namespace pilework
