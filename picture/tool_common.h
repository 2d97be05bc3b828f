// What the picture tool's two programs share (tool.cpp describes the tool, cut_tool.cpp its
// cutter): the one failure line and its codes, the start of a run, which reads the command line,
// opens the picture file and looks it up in the cache, and its end, which prints the set's folder
// or becomes the game in it. Each program's main does its own step in between, for a file whose
// set the cache does not hold.
#pragma once

#include <sys/stat.h>

#include <string>

#include "picture/cache.h"
#include "picture/header.h"

namespace pilework::tool {

// The codes of sysexits(3) that both programs give.
inline constexpr int UsageError = 64;    // EX_USAGE
inline constexpr int DataError = 65;     // EX_DATAERR
inline constexpr int NoInput = 66;       // EX_NOINPUT
inline constexpr int CannotCreate = 73;  // EX_CANTCREAT

// One run of the tool, from its command line to the set it uses; main holds it until the end.
struct ToolRun {
  const char* game = nullptr;  // GAME of --play, which the tool becomes; null: print the folder
  int descriptor = -1;         // the picture file, open while its set is Absent
  struct stat info {};         // the picture file's status when it was opened
  FileIdentity identity;
  std::string reason;  // why the cache refused, for the failure line
  PictureCache cache;
  std::string name;  // the picture's hash, which names its set
  TakenSet set;
  SetFound found = SetFound::Absent;
  bool remembered = false;  // the cache knew the file's hash by its identity
  PictureHeader header;     // the picture file's header, checked, while its set is Absent
};

// Writes the one failure line, "pilework: PICTURE: reason", to the standard error stream;
// returns `code`.
int failure(int code, const std::string& reason);

// Reads the command line, opens and checks the picture file and looks for its set in the cache
// by the hash remembered for the file. 0 when the run goes on: with `found` Taken or Refused and
// the file closed, or Absent with the file open and its header checked. Otherwise the code to
// end with, the usage or failure line written and the file closed.
int startRun(int argc, char** argv, ToolRun& run);

// Ends a run whose set is no longer Absent: the failure when the cache refused it; else the hash
// remembered for the file, and the set's folder printed or the game started in it. Returns the
// code to end with, when the game is not started.
int finishRun(ToolRun& run);

}  // namespace pilework::tool
