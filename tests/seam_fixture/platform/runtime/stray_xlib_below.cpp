// A file below the window layer that reaches past its seam with <X11/Xlib.h> beside headers it may
// include, for the seam check's own test.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdint>

#include "platform/runtime/runtime.h"
