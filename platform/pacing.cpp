#include "platform/pacing.h"
namespace pilework {
std::int32_t pause(std::int32_t, std::int32_t) { return 0; }
}  // namespace pilework
