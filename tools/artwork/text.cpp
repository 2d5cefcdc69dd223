// text.cpp -- FreeType glyph rendering; the library and faces live for the whole run.
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// One file name for each Face value, in the enum's order. Both this table and `faces` are indexed
// by size_t(Face), so reordering only one of them pairs a style with the wrong font.
constexpr std::array<const char*, size_t(Face::Count)> faceFiles = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",
    "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf",
    "DejaVuSerif.ttf",         "DejaVuSerif-Bold.ttf",
    "DejaVuSansMono-Bold.ttf", "DejaVuSans-ExtraLight.ttf"};

// Owns the FreeType library and every opened face. At exit it frees the faces before the library
// that made them, and skips null entries so a partly finished OpenFonts still tears down.
struct FontLibrary {
  FT_Library library = nullptr;
  std::array<FT_Face, size_t(Face::Count)> faces{};
  ~FontLibrary() {
    for (FT_Face f : faces)
      if (f) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
};
// Prepare reads its faces with no check, so OpenFonts must have succeeded before any text is
// measured or drawn.
FontLibrary fonts;

// Decodes one UTF-8 code point and advances `i`; malformed bytes read as '?'.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return uint32_t(uint8_t(s[k])); };
  const uint32_t c = byte(i);
  // The count of continuation bytes comes from the lead byte's top bits: 110xxxxx gives 1,
  // 1110xxxx gives 2, 11110xxx gives 3. A stray continuation byte gives -1. For example, 0xC3 >> 5
  // is 6, so 1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // A sequence cut off by the end of the text consumes only its lead byte.
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return '?';
  }
  // 0x3F >> extra keeps the lead byte's payload bits. For "é" (C3 A9): 0xC3 & 0x1F = 3, then (3 <<
  // 6) | 0x29 = 0xE9.
  uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (byte(i + size_t(k)) & 0x3F);
  i += size_t(extra) + 1;
  return cp;
}

// Selects size and squeeze, and shifts the outline by the pen's sub-pixel rest so that
// letters keep even spacing; FreeType works in 26.6 fixed point.
FT_Face Prepare(const TextStyle& style, float subPixel = 0.0f) {
  FT_Face face = fonts.faces[size_t(style.face)];
  // 26.6 fixed point: 32 px becomes 2048. At 72 dpi, points equal pixels.
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(style.pixelHeight * 64.0f)), 72, 72);
  // The squeeze is 16.16 fixed point: xScale 0.8 gives 52429 against 0x10000 for 1.
  FT_Matrix matrix{FT_Fixed(std::lround(style.xScale * 65536.0f)), 0, 0, 0x10000};
  FT_Vector delta{FT_Pos(std::lround(subPixel * 64.0f)), 0};
  FT_Set_Transform(face, &matrix, &delta);
  return face;
}

// Walks the glyphs from originX, calling visit(face, whole pixel of the pen) with each glyph
// loaded (and rendered if asked). Returns the advance width.
template <typename Visit>
float Layout(const TextStyle& style, std::string_view utf8, bool render, float originX,
             Visit visit) {
  FT_Face face = Prepare(style);
  float pen = 0.0f;
  FT_UInt previous = 0;
  for (size_t i = 0; i < utf8.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(utf8, i));
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      pen += float(kern.x) / 64.0f * style.xScale;
    }
    const FT_Int32 flags = FT_LOAD_NO_HINTING | (render ? FT_LOAD_RENDER : 0);
    const float penX = originX + pen;
    const float whole = std::floor(penX);
    // The same face is re-prepared per glyph with only the pen's fraction as offset. For example,
    // penX 10.375 renders shifted by 24/64 and is visited at whole pixel 10.
    Prepare(style, penX - whole);
    if (FT_Load_Glyph(face, glyph, flags) == 0) {
      visit(face, int(whole));
      // A glyph that fails to load adds no width.
      pen += float(face->glyph->advance.x) / 64.0f + style.tracking;
    }
    previous = glyph;
  }
  // Tracking follows every glyph, so the last one is taken back. Empty text measures 0.
  return pen - (utf8.empty() ? 0.0f : style.tracking);
}

}  // namespace

bool OpenFonts(const std::string& fontDir, std::string& error) {
  // Already-open parts are kept, so calling again after a failure retries only what is missing.
  if (!fonts.library && FT_Init_FreeType(&fonts.library) != 0) {
    error = "FreeType cannot start";
    return false;
  }
  for (size_t i = 0; i < faceFiles.size(); ++i) {
    if (fonts.faces[i]) continue;
    const std::string path = fontDir + "/" + faceFiles[i];
    if (FT_New_Face(fonts.library, path.c_str(), 0, &fonts.faces[i]) != 0) {
      // Null keeps the destructor from freeing a face that never opened.
      fonts.faces[i] = nullptr;
      error = "cannot open font " + path;
      return false;
    }
  }
  return true;
}

float MeasureText(const TextStyle& style, std::string_view utf8) {
  return Layout(style, utf8, false, 0.0f, [](FT_Face, int) {});
}

void DrawText(Mask& mask, const TextStyle& style, std::string_view utf8, float x, float baselineY,
              float align) {
  // Measuring first gives the left end: with width 100 at x 400, align 0.5 gives 350.
  const float left = x - align * MeasureText(style, utf8);
  Layout(style, utf8, true, left, [&](FT_Face face, int penPixel) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int ox = penPixel + slot->bitmap_left;
    // bitmap_top counts rows above the baseline, so this is the glyph's top row.
    const int oy = int(std::lround(baselineY)) - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int px = ox + int(col), py = oy + int(row);
        if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
        // Rows are pitch bytes apart, which may exceed the bitmap's width.
        const float cover = float(bitmap.buffer[row * unsigned(bitmap.pitch) + col]) / 255.0f;
        mask.At(px, py) = std::min(1.0f, mask.At(px, py) + cover);
      }
  });
}
