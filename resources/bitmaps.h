// bitmaps.h -- the bitmap resources embedded in the executable, found by numeric id.
#pragma once

#include <cstdint>
#include <span>

// The stored bytes of bitmap `id` (a BMP file, headers included); empty when the
// executable holds no bitmap of that id.
std::span<const uint8_t> FindBitmapResource(uint16_t id);
