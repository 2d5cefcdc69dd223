// embedded_bitmaps.cpp -- the executable's bitmap resources where the OS has no resource
// section of its own (Linux, the headless platform): the build assembles the BMP files
// into the executable (resources/) with a table of (id, begin, end) rows, walked here.
#include <cstddef>

#include "platform/platform.h"

namespace {
// One row per bitmap, written by the generated assembly file; a zero id ends it.
struct EmbeddedBitmap {
  uint64_t id;
  const uint8_t* begin;
  const uint8_t* end;
};
}  // namespace

extern "C" const EmbeddedBitmap kvEmbeddedBitmaps[];

namespace platform {

std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  for (const EmbeddedBitmap* bitmap = kvEmbeddedBitmaps; bitmap->id != 0; ++bitmap) {
    if (bitmap->id == id) return {bitmap->begin, bitmap->end};
  }
  return {};
}

}  // namespace platform
