// The steps from a picture file's bytes to its four pieces, as the Windows game takes them: the
// checks of the file's size, and the header check, decode, fit and cut, each ending with the
// one-line reason a player is shown when the picture cannot be used (the picture tool's own) and
// a code of sysexits(3).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/cache.h"

namespace pilework {

inline constexpr int UsageError = 64;    // EX_USAGE
inline constexpr int DataError = 65;     // EX_DATAERR
inline constexpr int NoInput = 66;       // EX_NOINPUT
inline constexpr int CannotCreate = 73;  // EX_CANTCREAT

// The largest picture file read: beyond any picture of MaxPicturePixels pixels stored sensibly.
inline constexpr std::uint64_t MaxFileBytes = std::uint64_t{1} << 30;

// 0 for a regular file of `size` bytes that may hold a picture; otherwise DataError with the
// reason in `reason`.
inline int checkFileSize(std::uint64_t size, std::string& reason) {
  if (size == 0) {
    reason = "empty file, not a picture";
    return DataError;
  }
  if (size > MaxFileBytes) {
    reason = "too large a file for a picture (more than 1 GiB)";
    return DataError;
  }
  return 0;
}

// Hashes, decodes, fits and cuts the whole file `bytes`: its hash in `name`, its pieces' BMP
// files in `files`. 0, or DataError with the reason in `reason`. The hash and the pieces'
// outline, which is the same for every picture, are worked out on a thread of their own while
// the picture decodes, which takes longer. `headerPassed`, when not null, is called once the
// header and its checks have passed, before the decode.
int cutPictureFile(std::span<const std::uint8_t> bytes, std::string& name, PieceFiles& files,
                   std::string& reason, void (*headerPassed)() = nullptr);

}  // namespace pilework
