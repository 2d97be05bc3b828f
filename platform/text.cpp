#include "platform/text.h"
namespace pilework {
std::string formatInteger(std::int32_t value) { return std::to_string(value); }
}  // namespace pilework
