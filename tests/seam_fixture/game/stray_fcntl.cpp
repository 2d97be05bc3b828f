// A rule file that reaches past the seam with <fcntl.h> beside headers it may include, for the
// seam check's own test.
#include <fcntl.h>

#include <cstdint>

#include "game/state.h"
#include "platform/screen/screen.h"
