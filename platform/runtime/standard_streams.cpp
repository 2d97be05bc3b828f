// The three standard streams, made safe to use before anything else opens a file.
#include "platform/runtime/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace pilework {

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
}

}  // namespace pilework
