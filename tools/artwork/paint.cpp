// paint.cpp -- compositing helpers shared by the painters.
#include "paint.h"

#include <algorithm>

#include "noise.h"

// The mask is read at the same coordinates, so it must be at least the image's size; the sum is
// not clamped here.
void AddMask(Image& image, const Mask& mask, Rgb color, float strength) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.At(x, y) = image.At(x, y) + color * (mask.At(x, y) * strength);
}

// The coverage times the opacity is clamped to [0, 1] and used as the blend weight toward colour.
void OverMask(Image& image, const Mask& mask, Rgb color, float opacity) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.At(x, y) = Mix(image.At(x, y), color, Clamp01(mask.At(x, y) * opacity));
}

void Vignette(Image& image, float strength) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // u and v measure the offset from the centre in fractions of width and height, so edge
      // midpoints lie at 0.5 and corners at about 0.71; nothing darkens within 0.2 of the centre,
      // and the full strength is reached by 0.75.
      const float u = (float(x) + 0.5f) / float(image.width) - 0.5f;
      const float v = (float(y) + 0.5f) / float(image.height) - 0.5f;
      image.At(x, y) =
          image.At(x, y) * (1.0f - strength * Smoothstep(0.2f, 0.75f, std::sqrt(u * u + v * v)));
    }
}

void Grain(Image& image, float amount, uint32_t seed) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // The hash of the pixel is centred on zero, so grain lies in [-amount/2, amount/2) and is
      // added equally to all three channels; the same seed gives the same pattern.
      const float n = (HashUnit(x, y, seed) - 0.5f) * amount;
      image.At(x, y) = image.At(x, y) + Grey(n);
    }
}

void Stars(Image& image, int count, float bottom, float brightness, uint32_t seed) {
  Mask light(image.width, image.height);
  for (int i = 0; i < count; ++i) {
    // Each star reads hash rows 0, 1 and 2 at its index for x, y and size; cubing the size keeps
    // most stars small, with radii from 0.5 to 1.7.
    const float x = HashUnit(i, 0, seed) * float(image.width);
    const float y = HashUnit(i, 1, seed) * bottom;
    const float size = HashUnit(i, 2, seed);
    const float radius = 0.5f + 1.2f * size * size * size;
    FillDisc(light, x, y, radius, brightness * (0.3f + 0.7f * size));
  }
  // A blurred warm copy gives the halo, and the sharp layer adds a cooler core on top.
  AddMask(image, Blur(light, 1, 1), Hex(0xfff4e8), 1.6f);
  AddMask(image, light, Hex(0xe8f0ff), 0.8f);
}

void Reflect(Image& image, int waterline, Rgb tint, float ripple, uint32_t seed) {
  // The copy is taken first so that every reflected row reads the untouched picture above, not
  // rows already overwritten.
  const Image above = image;
  for (int y = waterline; y < image.height; ++y) {
    const float depth = float(y - waterline + 1);
    for (int x = 0; x < image.width; ++x) {
      // Each band of ripples shifts on its own and slowly along x; averaging a small window
      // smears lights into the broken vertical streaks that water makes of them.
      const float wave = GradientNoise(float(x) * 0.01f, depth * 0.6f, seed);
      const int sx = x + int(std::lround(wave * ripple * (0.2f + depth * 0.02f)));
      // The source row mirrors about the waterline, squeezed by 0.9: depth 10 reads row
      // waterline-9, and the sampling clamps reads to the rows above the waterline.
      const int sy = waterline - int(depth * 0.9f);
      Rgb sum;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          sum = sum + above.At(std::clamp(sx + dx, 0, image.width - 1),
                               std::clamp(sy + dy, 0, waterline - 1));
      // Dividing by 35 averages the 7x5 window; rows dim by up to 30% at a depth of 200, and the
      // result is then multiplied by tint.
      image.At(x, y) = sum * ((1.0f / 35.0f) * (1.0f - 0.3f * Clamp01(depth / 200.0f))) * tint;
    }
  }
}
