// text.h -- anti-aliased text set with FreeType in the DejaVu faces, drawn into coverage masks.
#pragma once

#include <string>
#include <string_view>

#include "mask.h"

enum class Face {
  Sans,
  SansBold,
  Condensed,
  CondensedBold,
  Serif,
  SerifBold,
  MonoBold,
  ExtraLight,
  Count
};

// Opens every face from fontDir once; on failure returns false and describes it in `error`.
bool OpenFonts(const std::string& fontDir, std::string& error);

struct TextStyle {
  Face face = Face::Sans;
  float pixelHeight = 32.0f;  // em size in pixels
  float xScale = 1.0f;        // horizontal squeeze, for pictures that the screen stretches
  float tracking = 0.0f;      // extra pixels between letters
};

// Advance width of the text in pixels, kerning and tracking included.
float MeasureText(const TextStyle& style, std::string_view utf8);

// Draws the text with its baseline at `baselineY`; `align` 0 puts its left end at x,
// 0.5 its centre, 1 its right end. Coverage adds into the mask, saturating at 1.
void DrawText(Mask& mask, const TextStyle& style, std::string_view utf8, float x, float baselineY,
              float align = 0.0f);
