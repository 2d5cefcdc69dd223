// paint.cpp -- compositing helpers shared by the painters.
#include "paint.h"

#include "noise.h"

void AddMask(Image& image, const Mask& mask, Rgb color, float strength) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.At(x, y) = image.At(x, y) + color * (mask.At(x, y) * strength);
}

void OverMask(Image& image, const Mask& mask, Rgb color, float opacity) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.At(x, y) = Mix(image.At(x, y), color, Clamp01(mask.At(x, y) * opacity));
}

void Vignette(Image& image, float strength) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float u = (float(x) + 0.5f) / float(image.width) - 0.5f;
      const float v = (float(y) + 0.5f) / float(image.height) - 0.5f;
      image.At(x, y) = image.At(x, y) * (1.0f - strength * Smoothstep(0.2f, 0.75f, std::sqrt(u * u + v * v)));
    }
}

void Grain(Image& image, float amount, uint32_t seed) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float n = (HashUnit(x, y, seed) - 0.5f) * amount;
      image.At(x, y) = image.At(x, y) + Grey(n);
    }
}
