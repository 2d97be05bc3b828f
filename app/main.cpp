// The entry point: start-up in its fixed order, then the frame loop.
#include "game/frame.h"
#include "game/setup.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/standard_streams.h"

int main() {
  using namespace pilework;
  // Before anything opens a file: a closed standard stream would otherwise take the number of the
  // next file or connection opened, and the report would go there.
  openClosedStandardStreams();
  // Then the context, before any other step, so that every later failure, one in start-up
  // included, names the module. The one it replaces comes back for the Esc end.
  const ReportContext previous = setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
  openGameScreen();
  loadPieceImages();
  runFrames();
  setReportContext(previous.moduleName, previous.functionName);
  endProgram(0);
}
