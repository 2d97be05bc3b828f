#include "game/frame.h"
namespace pilework {
void runFrames() {}
void spawnPiece() {}
void drawFrame() {}
}  // namespace pilework
