// A test-only program: the game's choice of its play folder for the given command line, without
// the message box and without the game. Prints the folder in UTF-8 (or the answer to --help or
// --version) and ends with 0, or prints the player's line on the standard error stream and ends
// with its code.
#include <cstdio>
#include <string>
#include <vector>

#include "picture/play_folder_windows.h"
#include "picture/windows_names.h"

int main() {
  const std::vector<std::wstring> arguments = pilework::commandLineArguments();
  std::wstring folder;
  std::string message;
  const int code = pilework::findPlayFolder(arguments, folder, message);
  if (code != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return code;
  }
  std::printf("%s\n", message.empty() ? pilework::utf8Name(folder).c_str() : message.c_str());
  return 0;
}
