// color.h -- small colour arithmetic for the painters: mixing, ramps, smooth steps.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "image.h"

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float Smoothstep(float edge0, float edge1, float x) {
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb Mix(Rgb a, Rgb b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}
inline Rgb Grey(float v) { return {v, v, v}; }

// 0xRRGGBB to a colour.
constexpr Rgb Hex(uint32_t rgb) {
  return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
          float(rgb & 0xFF) / 255.0f};
}

// Screen blend: brightens like light added through a lens, never past white.
inline Rgb Screen(Rgb a, Rgb b) {
  return {1.0f - (1.0f - a.r) * (1.0f - b.r), 1.0f - (1.0f - a.g) * (1.0f - b.g),
          1.0f - (1.0f - a.b) * (1.0f - b.b)};
}

struct ColorStop {
  float at;
  Rgb color;
};

// Piecewise-linear colour ramp over stops sorted by `at`; clamps outside them.
inline Rgb Ramp(std::initializer_list<ColorStop> stops, float t) {
  const ColorStop* prev = stops.begin();
  if (t <= prev->at) return prev->color;
  for (const ColorStop* s = prev + 1; s != stops.end(); prev = s, ++s)
    if (t <= s->at) return Mix(prev->color, s->color, (t - prev->at) / (s->at - prev->at));
  return prev->color;
}
