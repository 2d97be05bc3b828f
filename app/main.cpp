// The entry point: start-up in its fixed order, then the frame loop.
#include "game/frame.h"
#include "game/setup.h"
#include "picture/play_folder.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/standard_streams.h"
#include "platform/screen/video_ahead.h"

namespace pilework {
namespace {

ReportContext previousContext;
bool failuresHandled = false;

// The report context, before any other step, so that every later failure on this thread, one in
// start-up included, names the game's module and the empty function name; then the runtime and
// the failure handlers. Once only: a start that runs the window thread ahead of the window takes
// these first, so that a fault there is reported as one later would be.
void handleFailures() {
  if (failuresHandled) return;
  failuresHandled = true;
  previousContext = setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
}

void startVideoWithFailuresHandled() {
  handleFailures();
  startVideoAhead();
}

}  // namespace
}  // namespace pilework

int main() {
  using namespace pilework;
  // Before anything opens a file: a closed standard stream would otherwise take the number of the
  // next file or connection opened, and the report would go there.
  openClosedStandardStreams();
  // The folder whose four pictures the game reads; a player's picture that cannot be used ends
  // the program here, with its own line and code, before any window opens. A new picture that
  // the Windows game cuts itself is cut while SDL's video starts beside it (on POSIX the command
  // has cut it before the game started).
  if (const int code = enterPlayFolder(startVideoWithFailuresHandled, endVideoAhead); code != 0) {
    return code;
  }
  handleFailures();
  openGameScreen();
  loadPieceImages();
  runFrames();
  // The context replaced (none) is put back after the frame loop returns on Esc, before the
  // normal end.
  setReportContext(previousContext.moduleName, previousContext.functionName);
  endProgram(0);
}
