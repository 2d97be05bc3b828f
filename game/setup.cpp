// The game's start-up routines: the window first, then the four piece images, since images can
// only be made once a screen is open.
#include "game/setup.h"

#include <cstdint>

#include "game/check_sites.h"
#include "game/piece_kinds.h"
#include "game/state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/bmp.h"
#include "platform/screen/image.h"
#include "platform/screen/open_screen.h"
#include "platform/screen/screen.h"

namespace pilework {

void openGameScreen() {
  if (openScreen(ScreenWidth, ScreenHeight, ScreenDepth, 0, 0, 0) != 0) raiseAtSite(ScreenSite);
}

void loadPieceImages() {
  for (const PieceImageFile& file : PieceImageFiles) {
    // The image is kept unchecked: with no screen the load below fails and reports it.
    Image* image = createImage(file.width, file.height, 0, 0, KeyColourFill);
    kindImage[static_cast<std::size_t>(file.kind)] = image;
    if (loadImageFile(file.fileName, image) != 0) raiseAtSite(file.site);
  }
}

}  // namespace pilework
