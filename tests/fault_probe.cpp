// Starts up like the game, then fails on purpose in the way its argument names.
#include "platform/runtime.h"
#include "platform/signals.h"

int main() {
  using namespace pilework;
  setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
  endProgram(0);
}
