// A test-only program: the game's choice of its play folder for the given command line, without
// the message box and without the game. Prints the folder in UTF-8 and ends with 0, or prints
// the player's line on the standard error stream and ends with its code.
#include <windows.h>
// The shell's header builds on windows.h.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "picture/play_folder_windows.h"
#include "picture/windows_names.h"

int main() {
  int count = 0;
  LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; words != nullptr && i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  std::wstring folder;
  std::string message;
  const int code = pilework::findPlayFolder(arguments, folder, message);
  if (code != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return code;
  }
  std::printf("%s\n", pilework::utf8Name(folder).c_str());
  return 0;
}
