// embedded_bitmaps.h -- the bitmaps the build assembled into the executable, where the
// OS has no resource section of its own (Linux, the headless platform).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace resources {

// The BMP file embedded under this id; empty when there is none.
std::span<const uint8_t> FindEmbeddedBitmap(uint16_t id);

// The index-th embedded file and its id, in the table's order; id 0 past the last. The
// browser's page walks them to unpack its packed pictures.
struct EmbeddedBitmap {
  uint16_t id;
  std::span<const uint8_t> bytes;
};
EmbeddedBitmap EmbeddedBitmapAt(size_t index);

}  // namespace resources
