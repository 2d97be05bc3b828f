// The Windows choice of the play folder without its side effects, for the program's entry and
// the tests' probe.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace pilework {

// The program's command line as Windows holds it, in UTF-16, split as Windows splits it, without
// the program's own name: names in every script, as the narrow argv cannot give them.
std::vector<std::wstring> commandLineArguments();

// The folder for the command line's arguments `arguments` (the program's own name left out) in
// `folder`: 0, or the exit code with the player's line in `message` (without a line end). The
// cache is changed as a start would change it. For --help and --version, 0 with their answer in
// `message` and no folder (picture/play_options.h). `cutStarting`, when not null, is called as
// enterPlayFolder's is.
int findPlayFolder(std::span<const std::wstring> arguments, std::wstring& folder,
                   std::string& message, void (*cutStarting)() = nullptr);

}  // namespace pilework
