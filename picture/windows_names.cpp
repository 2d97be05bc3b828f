// The conversions, with the system's own converters.
#include "picture/windows_names.h"

#include <windows.h>

namespace pilework {

std::wstring wideName(std::string_view text) {
  if (text.empty()) return {};
  // The converters report a length of 0 as a failure, so empty text is answered before they are
  // asked.
  const auto size = static_cast<int>(text.size());
  // The first call only measures. The size is passed explicitly, so no terminator is counted and
  // `wide` gets exactly the converted units.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8Name(std::wstring_view wide) {
  if (wide.empty()) return {};
  const auto size = static_cast<int>(wide.size());
  // Without a flag for invalid input, a bad unit is replaced rather than failing the whole name,
  // unlike in wideName.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring extendedPath(std::wstring_view whole) {
  // Tested before the share form, which these also match: "\\?\C:\a" would otherwise become
  // "\\?\UNC\?\C:\a".
  if (whole.starts_with(L"\\\\?\\") || whole.starts_with(L"\\\\.\\")) {
    return std::wstring(whole);
  }
  if (whole.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(whole.substr(2));
  // The size test guards the two index reads; "C:a", relative to a drive's own folder, does not
  // match.
  if (whole.size() >= 3 && whole[1] == L':' && whole[2] == L'\\') {
    return L"\\\\?\\" + std::wstring(whole);
  }
  return std::wstring(whole);
}

std::wstring systemPath(const std::wstring& path) {
  // The "\\?\" form is taken as it is written: no "..", no '/', no working folder.
  if (path.empty() || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return path;
  }
  // Given no buffer, the call returns the size needed with the terminator: 5 for "C:\a".
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring whole(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, whole.data(), nullptr);
  // Success returns the length without the terminator, 4 for "C:\a". A value of `length` or more
  // means the path outgrew the buffer between the calls, as when the working folder changes.
  if (written == 0 || written >= length) return path;
  whole.resize(written);
  return extendedPath(whole);
}

std::string windowsErrorText(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    default:
      // The number keeps unlisted errors distinguishable: 6 gives "Input/output error (Windows
      // error 6)".
      return "Input/output error (Windows error " + std::to_string(error) + ")";
  }
}

}  // namespace pilework
