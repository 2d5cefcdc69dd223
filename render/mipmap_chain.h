// mipmap_chain.h -- a picture of any size uploaded as a complete power-of-two mipmap
// chain, the way gluBuild2DMipmaps does it, in less time.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "render/gl.h"

// The power of two GLU picks for one side of a picture: the nearest one, a side
// exactly halfway between two rounding up (800 -> 1024, 600 -> 512, 365 -> 256).
constexpr int NearestPowerOfTwo(int side) {
  if (side <= 1) return 1;
  const int below = static_cast<int>(std::bit_floor(static_cast<unsigned>(side)));
  return below >= 2 && side >= below + below / 2 ? below * 2 : below;
}

// Uploads the bitmap's blue-green-red rows (bottom row first, each row padded to 4
// bytes) to the texture bound to GL_TEXTURE_2D as internal format GL_RGBA8: level 0
// is the picture resampled to power-of-two sides with an area-averaging box filter
// (kept as it is when its sides already are powers of two), each further level
// halves the one before with a 2 x 2 box, down to 1 x 1. The levels go up as
// 4-byte pixels, so any GL_UNPACK_ALIGNMENT up to 4 reads them; the other unpack
// settings must be at their defaults, as the show leaves them. The levels are built
// in a workspace kept for the next call (the largest level 0 so far and a few rows),
// so only the thread that loads the textures may call it.
void BuildMipmapChainBgr(int width, int height, std::span<const uint8_t> rows);
