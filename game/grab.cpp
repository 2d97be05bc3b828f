#include "game/grab.h"
namespace pilework {
void updateGrab() {}
void dragHeldPiece() {}
}  // namespace pilework
