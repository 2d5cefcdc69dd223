// paint.h -- compositing helpers shared by the painters: per-pixel fills and mask layers.
#pragma once

#include "color.h"
#include "image.h"
#include "mask.h"

// Sets every pixel to shade(x, y), x and y being pixel-centre coordinates.
template <typename Shade>
void Fill(Image& image, Shade shade) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.At(x, y) = shade(float(x) + 0.5f, float(y) + 0.5f);
}

// Adds colour x coverage (light), or lays the colour over with the coverage as opacity.
void AddMask(Image& image, const Mask& mask, Rgb color, float strength = 1.0f);
void OverMask(Image& image, const Mask& mask, Rgb color, float opacity = 1.0f);

// Darkens towards the corners, as a lens does.
void Vignette(Image& image, float strength);

// Deterministic fine grain, so that big gradients do not band after quantisation.
void Grain(Image& image, float amount, uint32_t seed);

// Scatters `count` stars over the rows above `bottom`, brighter ones with a small halo.
void Stars(Image& image, int count, float bottom, float brightness, uint32_t seed);

// Copies the rows above `waterline` mirrored below it, rippled sideways and dimmed by `tint`.
void Reflect(Image& image, int waterline, Rgb tint, float ripple, uint32_t seed);
