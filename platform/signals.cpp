/*
 * Both calls return at once and leave signal handling as it was.
 */
#include "platform/signals.h"
namespace pilework {
void installFailureHandlers() {}
void prepareWorkerThread() {}
}  // namespace pilework
