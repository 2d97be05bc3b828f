// The quiet standard error on Windows: the C run-time's descriptor 2 on NUL, the stream's own
// kept aside. libtiff's own handlers print there; SDL2_image.dll and the game share the system's
// C run-time, msvcrt.dll, and with it the table of descriptors. A windowed program started
// without a standard error has no descriptor 2, and then there is nothing to quiet.
#include <fcntl.h>
#include <io.h>

#include "picture/quiet_errors.h"

namespace pilework {

QuietStandardError::QuietStandardError() {
  saved_ = _dup(2);
  const int null = _open("NUL", _O_WRONLY);
  if (saved_ >= 0 && null >= 0) _dup2(null, 2);
  if (null >= 0) _close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  _dup2(saved_, 2);
  _close(saved_);
}

}  // namespace pilework
