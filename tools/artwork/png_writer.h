// png_writer.h -- stores an RGBA picture as a PNG file (libpng), for the desktop icons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgba` holds width x height pixels, rows top-down, four bytes each, straight (not
// premultiplied) alpha. The file carries no time or text chunk, so the same pixels always give
// the same bytes. False when the file cannot be written completely.
bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
