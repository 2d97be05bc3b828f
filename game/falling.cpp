#include "game/falling.h"
namespace pilework {
void stepPieces() {}
}  // namespace pilework
