// icons.cpp -- the emblem drawn afresh at each icon size (rather than one picture scaled
// down), transparent around its disc.
#include "icons.h"

#include <cstdint>
#include <vector>

#include "bmp_writer.h"
#include "painters.h"
#include "png_writer.h"

namespace {

// The emblem painted over black carries its colour premultiplied by the disc's coverage; PNG
// wants it straight.
std::vector<uint8_t> IconPixels(int size) {
  Image image(size, size);
  Mask shape(size, size);
  PaintEmblem(image, shape);
  std::vector<uint8_t> rgba;
  rgba.reserve(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float alpha = shape.At(x, y);
      const float unpremultiply = alpha > 0.0f ? 1.0f / alpha : 0.0f;
      const Rgb& c = image.At(x, y);
      rgba.push_back(ToByte(c.r * unpremultiply));
      rgba.push_back(ToByte(c.g * unpremultiply));
      rgba.push_back(ToByte(c.b * unpremultiply));
      rgba.push_back(ToByte(alpha));
    }
  return rgba;
}

}  // namespace

bool WriteIcons(const std::filesystem::path& folder, std::span<const int> sizes,
                std::string& error) {
  for (int size : sizes) {
    if (size < 1 || size > largestIconSize) {
      error = "icon size " + std::to_string(size) + " is not between 1 and " +
              std::to_string(largestIconSize);
      return false;
    }
    const std::filesystem::path sizeFolder =
        folder / (std::to_string(size) + "x" + std::to_string(size));
    std::error_code made;
    std::filesystem::create_directories(sizeFolder, made);
    if (made) {
      error = "cannot create " + sizeFolder.string() + ": " + made.message();
      return false;
    }
    const std::string path = (sizeFolder / iconFileName).string();
    if (!WritePngRgba(path, size, size, IconPixels(size))) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}
