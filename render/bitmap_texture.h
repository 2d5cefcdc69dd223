// bitmap_texture.h -- the embedded bitmaps turned into mipmapped textures.
#pragma once

#include <cstdint>

#include "render/gl.h"

// The texture name of a new mipmapped texture made from bitmap resource
// `resourceId`, left bound to GL_TEXTURE_2D; 0 when there is no such bitmap or it
// is not an uncompressed 24-bit bottom-up bitmap.
GLuint LoadBitmapTexture(uint16_t resourceId);
