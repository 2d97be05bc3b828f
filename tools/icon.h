// The game's icon: the assembled picture on a transparent square, at the sizes a desktop asks for.
#pragma once

#include "png.h"

// The sizes of the icon files, in pixels a side.
inline constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Crops the picture to its visible pixels (alpha above 0), centres them on a transparent square and
// scales that to size x size pixels, each the area-weighted average of the square pixels it covers.
RgbaImage makeIcon(const RgbaImage& picture, int size);
