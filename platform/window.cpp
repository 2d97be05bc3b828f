#include "platform/screen.h"
namespace pilework {
std::int32_t openScreen(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 1; }
}  // namespace pilework
