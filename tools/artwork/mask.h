// mask.h -- a greyscale coverage layer (text, shapes, glows) that the painters composite.
#pragma once

#include <cstddef>
#include <vector>

struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Mask(int w, int h) : width(w), height(h), values(size_t(w) * size_t(h), 0.0f) {}
  float& At(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
  float At(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
  // Bilinear sample at pixel-centre coordinates; 0 outside.
  float Sample(float x, float y) const;
};

// Repeated box blur: three passes approach a Gaussian of about `radius` / 1.7 sigma.
Mask Blur(const Mask& source, int radius, int passes = 3);

// Grows (Dilate) or shrinks (Erode) the coverage by `radius` pixels: each pixel takes the
// largest (smallest) value within that distance.
Mask Dilate(const Mask& source, float radius);
Mask Erode(const Mask& source, float radius);

// Fills an anti-aliased disc or ring (value added, saturating at 1).
void FillDisc(Mask& mask, float cx, float cy, float radius, float value = 1.0f);
// Fills an axis-aligned rectangle with anti-aliased edges.
void FillRect(Mask& mask, float x0, float y0, float x1, float y1, float value = 1.0f);
