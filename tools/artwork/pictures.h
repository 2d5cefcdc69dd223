// pictures.h -- the table of every bitmap the show embeds and the function that paints each.
#pragma once

#include <array>
#include <cstdint>

#include "image.h"

struct PictureEntry {
  uint16_t id;
  int width;
  int height;
  int bitsPerPixel;
  void (*paint)(Image&);
};

extern const std::array<PictureEntry, 21> pictureTable;
