#include "game/setup.h"
namespace pilework {
void openGameScreen() {}
void loadPieceImages() {}
}  // namespace pilework
