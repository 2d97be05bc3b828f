// The options of the game's program on Windows, read as the pilework command reads its own on
// POSIX: --help and --version answer and end with 0, "--" ends the options, so that a picture
// whose name begins with '-' can be given, and an unknown option or more than one picture is a
// usage error, code 64.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pilework {

// What the command line asks for.
enum class PlayAsk : std::uint8_t {
  Play,     // the game, with `pictures` (none, or one)
  Help,     // the help, in `text`
  Version,  // the version line, in `text`
  Usage,    // a usage error: the reason and the usage line, in `text`
};

struct PlayOptions {
  PlayAsk ask = PlayAsk::Play;
  std::span<const std::wstring> pictures;  // what follows the options, in the arguments
  std::string text;                        // UTF-8, its lines ended with '\n' but the last
};

// Reads the command line's `arguments` (the program's own name left out), which must outlive
// the options' `pictures`. Nothing is shown: enterPlayFolder shows the text.
PlayOptions readPlayOptions(std::span<const std::wstring> arguments);

}  // namespace pilework
