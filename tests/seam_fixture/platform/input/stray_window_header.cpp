// A file below the window layer that reaches past its seam with "platform/window/presenter.h"
// beside headers it may include, for the seam check's own test.
#include <unistd.h>

#include <cstdint>

#include "platform/runtime/runtime.h"
#include "platform/window/presenter.h"
