// A rule file that reaches past the seam with <SDL.h> beside headers it may include, for the
// seam check's own test.
#include <SDL.h>

#include <cstdint>

#include "game/state.h"
#include "platform/screen/screen.h"
