// bmp_writer.h -- stores an Image as a Windows BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER,
// BI_RGB, bottom-up, rows padded to 4 bytes, no colour table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

// Colour channel 0..1 to a byte, rounded to nearest; out-of-range values are clamped.
uint8_t ToByte(float v);

// bitsPerPixel is 24 (blue, green, red bytes) or 16 (X1R5G5B5 little-endian words).
std::vector<uint8_t> EncodeBmp(const Image& image, int bitsPerPixel);

// Writes the bytes to path; false when the file cannot be written completely.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
