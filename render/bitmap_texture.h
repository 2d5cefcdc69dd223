// bitmap_texture.h -- the embedded bitmaps turned into mipmapped textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/gl.h"

// The texture name of a new mipmapped texture made from bitmap resource
// `resourceId`, left bound to GL_TEXTURE_2D; 0 when there is no such bitmap or it
// is not an uncompressed 24-bit bottom-up bitmap.
GLuint LoadBitmapTexture(uint16_t resourceId);

// The same from the bytes of a BMP file: what LoadBitmapTexture does once it has
// found the resource. 0, with nothing bound, when the file is not one it accepts.
GLuint LoadBitmapTextureFromFile(std::span<const uint8_t> file);

// The pixel rows of a BMP file as the upload reads them: blue, green, red bytes,
// the bottom row first, each row padded to a multiple of 4 bytes.
struct BitmapPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint8_t> rows;  // exactly height x BitmapRowBytes(width) bytes
};

// Bytes of one stored 24-bit row of this width, padding included.
constexpr uint64_t BitmapRowBytes(uint64_t width) { return (width * 3 + 3) / 4 * 4; }

// Reads the headers of a BMP file as the platform's bitmap loader does and accepts
// only what the upload can take: uncompressed (BI_RGB), 24 bits per pixel, one
// plane, bottom-up, and all the pixel rows present in the file. Touches no GL.
std::optional<BitmapPixels> ParseBitmapFile(std::span<const uint8_t> file);

#if defined(__EMSCRIPTEN__)
// Gives a texture that LoadBitmapTexture made before its picture had arrived its
// images, now that the platform finds the picture. False when no texture waits for it
// or the picture is still not there.
bool FillAwaitedBitmapTexture(uint16_t resourceId);
#endif
