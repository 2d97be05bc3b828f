// The options, in the order the pilework command takes them: the first of --help, --version,
// "--" or another option decides, and a name that does not begin with '-' (or '-' alone) ends
// the options.
#include "picture/play_options.h"

#include <utility>

#include "picture/windows_names.h"

namespace pilework {

namespace {

constexpr const char* Usage = "usage: pilework [--help | --version | PICTURE]";

// The raw string opens with a line break, which ends the usage line put in front of it; it has
// none at its end, since showAnswer adds one for the standard output.
constexpr const char* Help = R"(
Catch the falling picture pieces and stand them together.

With PICTURE, a PNG, JPEG, WebP, GIF, BMP, TIFF or TGA file, the game is played
with that picture cut into the four pieces; without it, with the shipped one.

  --help     show this help and exit
  --version  show the version and exit
  --         end of options: what follows is PICTURE, even if it begins with -

Exit status: 0 when the game ends with Esc or a win; 64 for a usage error (an
unknown option, more than one picture); 65, 66 or 73 when PICTURE cannot be
used (not a usable picture, cannot be read, no usable cache folder); other
codes are the game's own failures.

Esc ends the game, Alt+Enter switches to full screen. See README.txt.)";

// Leaves `pictures` empty, so an answer never carries a picture.
PlayOptions answer(PlayAsk ask, std::string text) {
  PlayOptions options;
  options.ask = ask;
  options.text = std::move(text);
  return options;
}

}  // namespace

PlayOptions readPlayOptions(std::span<const std::wstring> arguments) {
  std::size_t first = 0;
  // Each pass returns or breaks, so only the first argument is tested as an option, and `first`
  // ends as 0, or as 1 after "--".
  for (; first < arguments.size(); ++first) {
    const std::wstring& argument = arguments[first];
    if (argument == L"--help") return answer(PlayAsk::Help, Usage + std::string(Help));
    if (argument == L"--version") {
      return answer(PlayAsk::Version, "pilework " PILEWORK_VERSION);
    }
    if (argument == L"--") {
      ++first;
      break;
    }
    // Comes after the known options, which would otherwise be refused here as unknown. The size
    // test lets "-" and an empty argument through as a picture's name.
    if (argument.size() > 1 && argument[0] == L'-') {
      return answer(PlayAsk::Usage,
                    "pilework: unknown option " + utf8Name(argument) + "\n" + Usage);
    }
    break;
  }
  // With "--" alone, `first` equals the size and the span is empty, which means no picture.
  const std::span<const std::wstring> pictures = arguments.subspan(first);
  // "a.png --help" ends here too, as two pictures.
  if (pictures.size() > 1) {
    return answer(PlayAsk::Usage, std::string("pilework: one picture at most\n") + Usage);
  }
  PlayOptions options;
  options.pictures = pictures;
  return options;
}

}  // namespace pilework
