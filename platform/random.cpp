/*
 * Gives 0 for every argument, with no state between draws.
 */
#include "platform/random.h"
namespace pilework {
double drawRandom(float) { return 0.0; }
void resetRandom() {}
}  // namespace pilework
