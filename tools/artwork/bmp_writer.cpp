// bmp_writer.cpp -- BMP encoding of the generated pictures.
#include "bmp_writer.h"

#include <cmath>
#include <fstream>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// 5-bit channel with ordered dithering, so the 16-bit banner keeps smooth gradients.
uint32_t To5Bits(float v, int x, int y) {
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The threshold runs from 1/32 to 31/32 by the Bayer cell of (x mod 4, y mod 4). For v = 0.5,
  // scaled is 15.5, so a threshold of 1/32 floors to 15 and one of 31/32 to 16, and neighbouring
  // pixels alternate between the two levels.
  const float threshold = (float(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
  const float scaled = std::fmin(std::fmax(v, 0.0f), 1.0f) * 31.0f;
  const int level = int(std::floor(scaled + threshold));
  return uint32_t(level < 0 ? 0 : (level > 31 ? 31 : level));
}

}  // namespace

uint8_t ToByte(float v) {
  const float c = std::fmin(std::fmax(v, 0.0f), 1.0f);
  return uint8_t(std::lround(c * 255.0f));
}

std::vector<uint8_t> EncodeBmp(const Image& image, int bitsPerPixel) {
  // Each row is rounded up to a multiple of 4 bytes; for example, width 5 at 24 bits gives 15
  // bytes, and (15 + 3) & ~3 makes 16.
  const uint32_t rowBytes = (uint32_t(image.width) * uint32_t(bitsPerPixel) / 8u + 3u) & ~3u;
  const uint32_t pixelBytes = rowBytes * uint32_t(image.height);
  constexpr uint32_t headerBytes = 14 + 40;

  std::vector<uint8_t> out;
  out.reserve(headerBytes + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  // File size is the 54 header bytes plus the pixel bytes, followed by a zero reserved field and
  // the offset where the pixels start.
  Put32(out, headerBytes + pixelBytes);
  Put32(out, 0);
  Put32(out, headerBytes);

  Put32(out, 40);
  Put32(out, uint32_t(image.width));
  Put32(out, uint32_t(image.height));  // positive: bottom-up
  Put16(out, 1);
  Put16(out, uint32_t(bitsPerPixel));
  Put32(out, 0);  // BI_RGB
  Put32(out, pixelBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);

  // Rows go out last to first because the positive height in the header marks the picture as
  // bottom-up.
  for (int row = image.height - 1; row >= 0; --row) {
    const size_t rowStart = out.size();
    for (int x = 0; x < image.width; ++x) {
      const Rgb& p = image.At(x, row);
      if (bitsPerPixel == 24) {
        out.push_back(ToByte(p.b));
        out.push_back(ToByte(p.g));
        out.push_back(ToByte(p.r));
      } else {
        // Red sits in bits 10-14, green in 5-9 and blue in 0-4, and the top bit stays 0.
        Put16(out,
              (To5Bits(p.r, x, row) << 10) | (To5Bits(p.g, x, row) << 5) | To5Bits(p.b, x, row));
      }
    }
    while (out.size() - rowStart < rowBytes) out.push_back(0);
  }
  return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // This is false when the file cannot be opened or the write fails.
  return bool(file);
}
