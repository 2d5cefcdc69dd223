// embedded_bitmaps.h -- the bitmaps the build assembled into the executable, where the
// OS has no resource section of its own (Linux, the headless platform).
#pragma once

#include <cstdint>
#include <span>

namespace resources {

// The BMP file embedded under this id; empty when there is none.
std::span<const uint8_t> FindEmbeddedBitmap(uint16_t id);

}  // namespace resources
