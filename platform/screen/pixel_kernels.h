// The inner loops of drawing, on plain rows of 0xAARRGGBB pixels: the copy that clears the alpha
// byte and the fill. Each picks the fastest form the processor offers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pilework {

// Copies `count` pixels from `source` to `target`, with the alpha byte of each cleared.
void copyClearingAlpha(std::uint32_t* target, const std::uint32_t* source, std::size_t count);

// Sets `count` pixels from `target` on to `colour`.
void fillPixels(std::uint32_t* target, std::size_t count, std::uint32_t colour);

}  // namespace pilework
