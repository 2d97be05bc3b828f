/*
 * Keeps no codes: readKey returns the empty text and keySleep returns at once.
 */
#include "platform/keyboard.h"
namespace pilework {
void storeKey(std::int32_t) {}
std::string readKey() { return {}; }
void keySleep(std::int32_t) {}
void resetKeyBuffer() {}
}  // namespace pilework
