// bitmap_section.h -- how the embedded bitmaps lie in an ELF executable's file, for a
// program that reads them out of another program (the capture tool out of the show)
// rather than out of itself. The section holds, little-endian: the magic (8 bytes), the
// number of bitmaps and a zero (32 bits each), one row per bitmap of id, offset from the
// section's start and size (32 bits each), then the BMP files themselves.
#pragma once

#include <cstddef>

inline constexpr const char* kBitmapSectionName = ".kv2005.bitmaps";
inline constexpr const char* kBitmapSectionMagic = "KVBITMAP";
inline constexpr size_t kBitmapSectionHeaderSize = 16;
inline constexpr size_t kBitmapSectionRowSize = 12;
