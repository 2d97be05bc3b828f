#include "game/victory.h"
#include "platform/runtime.h"
namespace pilework {
bool findAssembledSet() { return false; }
void announceVictory() { endProgram(0); }
}  // namespace pilework
