// Names and error texts across the Windows boundary: paths cross it in UTF-16 and are UTF-8 in
// the picture code's reasons, a path handed to the system's file calls is in the form that has
// no length limit of MAX_PATH (260) characters, and a system error becomes the text the POSIX
// side gives for the same error, so that a player reads the same line on either system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pilework {

// `text` in UTF-16; empty when it is not valid UTF-8.
std::wstring wideName(std::string_view text);

// `wide` in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Name(std::wstring_view wide);

// `path` (relative to the working folder, or whole; '/' or '\' between names) as the file calls
// take any path, however long: whole and normalised ("." and ".." resolved, '/' made '\'),
// then prefixed "\\?\" (a drive's path) or "\\?\UNC\" (a share's). A path already in the
// "\\?\" or "\\.\" form is used as it is, and one the system cannot make whole stays as it
// is, for the file call to refuse.
std::wstring systemPath(const std::wstring& path);

// A whole, normalised path (as GetFullPathNameW gives it) with the prefix that lifts the length
// limit: "C:\a" becomes "\\?\C:\a", "\\server\share\a" becomes "\\?\UNC\server\share\a";
// any other form is given back as it is.
std::wstring extendedPath(std::wstring_view whole);

// The text of the Windows error `error` (a GetLastError value).
std::string windowsErrorText(std::uint32_t error);

}  // namespace pilework
