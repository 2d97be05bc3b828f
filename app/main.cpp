// The entry point: start-up in its fixed order, then the frame loop.
#include "game/frame.h"
#include "game/setup.h"
#include "picture/play_folder.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/standard_streams.h"
#include "platform/screen/video_ahead.h"

int main() {
  using namespace pilework;
  // Before anything opens a file: a closed standard stream would otherwise take the number of the
  // next file or connection opened, and the report would go there.
  openClosedStandardStreams();
  // The folder whose four pictures the game reads; a player's picture that cannot be used ends
  // the program here, with its own line and code, before any window opens. A new picture that
  // the Windows game cuts itself is cut while SDL's video starts beside it (on POSIX the command
  // has cut it before the game started).
  if (const int code = enterPlayFolder(startVideoAhead, endVideoAhead); code != 0) return code;
  // Then the report context, before any other step, so that every later failure on this thread,
  // one in start-up included, names the game's module and the empty function name. The context
  // it replaced (none) is put back after the frame loop returns on Esc, before the normal end.
  const ReportContext previous = setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
  openGameScreen();
  loadPieceImages();
  runFrames();
  setReportContext(previous.moduleName, previous.functionName);
  endProgram(0);
}
