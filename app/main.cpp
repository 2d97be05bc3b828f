// The entry point: start-up in its fixed order, then the frame loop.
#include "game/frame.h"
#include "game/setup.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"

int main() {
  using namespace pilework;
  // The context goes first, so that every later failure, one in start-up included, names the
  // module. The one it replaces comes back for the Esc end.
  const ReportContext previous = setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
  openGameScreen();
  loadPieceImages();
  runFrames();
  setReportContext(previous.moduleName, previous.functionName);
  endProgram(0);
}
