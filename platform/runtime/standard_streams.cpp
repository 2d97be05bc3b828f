// The three standard streams, made safe to use before anything else opens a file.
#include "platform/runtime/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace pilework {

namespace {

// The copy of standard error that the report is written to; -1 until it is made.
int reportCopy = -1;

}  // namespace

void openClosedStandardStreams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open by now, so the lowest free number, which open takes, is this
    // one; dup2 only makes sure of it.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return;
    if (opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
  reportCopy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

int reportDescriptor() { return reportCopy >= 0 ? reportCopy : STDERR_FILENO; }

}  // namespace pilework
