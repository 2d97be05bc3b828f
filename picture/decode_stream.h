// The decoder glue's one step that every source of bytes shares: an SDL stream, over memory
// (decode.cpp) or over an open file (decode_file.cpp), decoded as a picture of `header`.
#pragma once

#include <SDL.h>

#include <memory>

#include "picture/decode.h"

namespace pilework {

// Decodes `stream` (closed here, and null when it could not be made); null when the decoder
// refuses the picture.
std::unique_ptr<DecodedPicture> decodeStream(SDL_RWops* stream, const PictureHeader& header);

}  // namespace pilework
