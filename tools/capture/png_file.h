// png_file.h -- RGB images to and from PNG files (libpng), for the capture program
// and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// Rows top-down, three bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Writes the image as an 8-bit RGB PNG. zlib level 0 to 9: frame sequences trade
// size for speed, stills the other way. False with errno-style text in error.
bool WritePng(const std::string& path, const RgbImage& image, int compressionLevel,
              std::string& error);

// Reads any 8-bit or 16-bit PNG as RGB (alpha dropped, grey expanded). False when
// the file is missing or not a PNG.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace capture
