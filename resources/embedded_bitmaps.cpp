// embedded_bitmaps.cpp -- walks the table of (id, begin, end) rows that the generated
// assembly file writes beside the BMP files it embeds.
#include "resources/embedded_bitmaps.h"

namespace {
// One row per bitmap; a zero id ends the table.
struct EmbeddedBitmap {
  uint64_t id;
  const uint8_t* begin;
  const uint8_t* end;
};
}  // namespace

extern "C" const EmbeddedBitmap kvEmbeddedBitmaps[];

namespace resources {

std::span<const uint8_t> FindEmbeddedBitmap(uint16_t id) {
  for (const EmbeddedBitmap* bitmap = kvEmbeddedBitmaps; bitmap->id != 0; ++bitmap) {
    if (bitmap->id == id) return {bitmap->begin, bitmap->end};
  }
  return {};
}

}  // namespace resources
