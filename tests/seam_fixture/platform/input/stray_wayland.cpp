// A file below the window layer that reaches past its seam with <wayland-client.h> beside headers
// it may include, for the seam check's own test.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>

#include "platform/runtime/runtime.h"
