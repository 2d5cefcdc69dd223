// show_bitmaps.h -- the capture tool's bitmaps, read out of the show program's file: the
// show embeds them all (17 MB), and a second embedded copy in the capture tool would
// double what an install weighs. resources::FindEmbeddedBitmap answers from what
// LoadShowBitmaps read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace capture {

// The bitmap section of the ELF executable at `program` (resources/bitmap_section.h),
// its directory checked against its size; empty when the file cannot be read, is no
// 64-bit little-endian ELF file, has no such section, or the section is malformed.
std::vector<uint8_t> ReadBitmapSection(const std::filesystem::path& program);

// The BMP file of bitmap `id` in a section that ReadBitmapSection returned; empty when
// the section has no bitmap of that id.
std::span<const uint8_t> FindInBitmapSection(std::span<const uint8_t> section, uint16_t id);

// Reads the bitmaps of the show program beside this executable (the build folder), or
// else of the installed one, found relative to this executable. False, with the paths
// tried in `error`, when neither holds them.
bool LoadShowBitmaps(std::string& error);

}  // namespace capture
