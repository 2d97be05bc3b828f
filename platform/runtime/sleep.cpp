// The plain millisecond sleep.
#include "platform/runtime/sleep.h"

#include <errno.h>
#include <time.h>

namespace pilework {

void sleepMilliseconds(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  // For 1500 this gives 1 s and 500000000 ns.
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted call stores the unslept time in left, so the retry waits only for the rest.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace pilework
