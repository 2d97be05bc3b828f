// The failure handlers in the browser: a page has no signals. A trap of the WebAssembly code
// (an unreachable point, an integer division by zero) stops the game in the browser itself,
// and the page shows what the browser reports (platform/window/web/page.js).
#include "platform/runtime/signals.h"

namespace pilework {

void installFailureHandlers() {}
void letFaultsThrough() {}
void setThreadFaultHandler(void (* /*handler*/)()) {}
void prepareWorkerThread() {}
void finishWorkerThread() {}

}  // namespace pilework
