// embedded_bitmaps.cpp -- walks the table of (id, begin, end) rows that the generated
// assembly file writes beside the BMP files it embeds.
#include "resources/embedded_bitmaps.h"

namespace {
// One row per bitmap; a zero id ends the table.
struct EmbeddedRow {
  uint64_t id;
  const uint8_t* begin;
  const uint8_t* end;
};
}  // namespace

extern "C" const EmbeddedRow kvEmbeddedBitmaps[];

namespace resources {

std::span<const uint8_t> FindEmbeddedBitmap(uint16_t id) {
  for (const EmbeddedRow* bitmap = kvEmbeddedBitmaps; bitmap->id != 0; ++bitmap) {
    if (bitmap->id == id) return {bitmap->begin, bitmap->end};
  }
  return {};
}

EmbeddedBitmap EmbeddedBitmapAt(size_t index) {
  for (size_t i = 0; kvEmbeddedBitmaps[i].id != 0; ++i) {
    if (i == index) {
      const EmbeddedRow& row = kvEmbeddedBitmaps[i];
      return {static_cast<uint16_t>(row.id), {row.begin, row.end}};
    }
  }
  return {0, {}};
}

}  // namespace resources
