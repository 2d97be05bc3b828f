// A rule file that reaches past the seam with <X11/Xlib.h> beside headers it may include, for the
// seam check's own test.
#include <X11/Xlib.h>

#include <cstdint>

#include "game/state.h"
#include "platform/screen/screen.h"
