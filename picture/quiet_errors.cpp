// The quiet standard error on POSIX: descriptor 2 on /dev/null, the stream's own kept aside.
#include "picture/quiet_errors.h"

#include <fcntl.h>
#include <unistd.h>

namespace pilework {

QuietStandardError::QuietStandardError() {
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace pilework
