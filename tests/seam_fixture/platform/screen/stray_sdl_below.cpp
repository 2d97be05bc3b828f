// A file below the window layer that reaches past its seam with <SDL.h> beside headers it may
// include, for the seam check's own test.
#include <SDL.h>
#include <unistd.h>

#include <cstdint>

#include "platform/runtime/runtime.h"
