// bitmaps.cpp -- lookup of the bitmaps that the build assembled into the executable.
#include "resources/bitmaps.h"

#include <cstddef>

namespace {
// One row per bitmap, written by the generated assembly file; a zero id ends it.
struct EmbeddedBitmap {
  uint64_t id;
  const uint8_t* begin;
  const uint8_t* end;
};
}  // namespace

extern "C" const EmbeddedBitmap kvEmbeddedBitmaps[];

std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  for (const EmbeddedBitmap* bitmap = kvEmbeddedBitmaps; bitmap->id != 0; ++bitmap) {
    if (bitmap->id == id) return {bitmap->begin, bitmap->end};
  }
  return {};
}
