// Names and error texts across the Windows boundary: paths cross it in UTF-16 and are UTF-8 in
// the picture code's reasons, and a system error becomes the text the POSIX side gives for the
// same error, so that a player reads the same line on either system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pilework {

// `text` in UTF-16; empty when it is not valid UTF-8.
std::wstring wideName(std::string_view text);

// `wide` in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Name(std::wstring_view wide);

// The text of the Windows error `error` (a GetLastError value).
std::string windowsErrorText(std::uint32_t error);

}  // namespace pilework
