// noise.cpp -- integer hashing keeps every picture bit-identical from run to run.
#include "noise.h"

#include <cmath>

namespace {

// A period of 0 or less means no wrapping; otherwise % keeps the sign of v, so negatives are
// lifted into range: Wrap(-1, 4) gives 3.
int Wrap(int v, int period) {
  if (period <= 0) return v;
  const int m = v % period;
  return m < 0 ? m + period : m;
}

// 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero first and second derivatives at both ends, so
// the blended noise has no creases at cell borders.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Corner(int ix, int iy, float dx, float dy, uint32_t seed, int periodX, int periodY) {
  const uint32_t h = Hash(Wrap(ix, periodX), Wrap(iy, periodY), seed);
  // The low 16 bits of the corner's hash pick a gradient angle in [0, 2π), and the result is that
  // unit gradient dotted with the offset from the corner.
  const float angle = float(h & 0xFFFF) * (6.2831853f / 65536.0f);
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

}  // namespace

uint32_t Hash(int x, int y, uint32_t seed) {
  // The seed and both coordinates are each multiplied by their own odd constant and XORed; the
  // xorshift and multiply rounds then spread every input bit over the whole word.
  uint32_t h = seed * 0x9E3779B9u ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float HashUnit(int x, int y, uint32_t seed) {
  // The top 24 bits fit a float's mantissa exactly, so dividing by 2^24 gives a value in [0, 1)
  // that never rounds up to 1.
  return float(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float GradientNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const float dx = x - fx, dy = y - fy;
  const float u = Fade(dx), v = Fade(dy);
  const float n00 = Corner(ix, iy, dx, dy, seed, periodX, periodY);
  const float n10 = Corner(ix + 1, iy, dx - 1.0f, dy, seed, periodX, periodY);
  const float n01 = Corner(ix, iy + 1, dx, dy - 1.0f, seed, periodX, periodY);
  const float n11 = Corner(ix + 1, iy + 1, dx - 1.0f, dy - 1.0f, seed, periodX, periodY);
  const float a = n00 + (n10 - n00) * u;
  const float b = n01 + (n11 - n01) * u;
  return (a + (b - a) * v) * 1.41421356f;
}

float Fbm(float x, float y, int octaves, uint32_t seed, int periodX, int periodY) {
  float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    // Each octave gets its own seed, so octaves are not scaled copies of each other; dividing by
    // norm keeps the range, since with 3 octaves norm is 0.875.
    sum += amplitude * GradientNoise(x, y, seed + uint32_t(o) * 101u, periodX, periodY);
    norm += amplitude;
    x *= 2.0f;
    y *= 2.0f;
    periodX *= 2;
    periodY *= 2;
    amplitude *= 0.5f;
  }
  return sum / norm;
}

float Ridged(float x, float y, int octaves, uint32_t seed, int periodX, int periodY) {
  float sum = 0.0f, amplitude = 0.5f, norm = 0.0f, weight = 1.0f;
  for (int o = 0; o < octaves; ++o) {
    float n = 1.0f - std::fabs(GradientNoise(x, y, seed + uint32_t(o) * 131u, periodX, periodY));
    // Each octave is weighted by the previous one, so fine detail shows mainly along the coarser
    // crests, and squaring sharpens each crest.
    n *= n * weight;
    weight = n;
    sum += amplitude * n;
    norm += amplitude;
    x *= 2.0f;
    y *= 2.0f;
    periodX *= 2;
    periodY *= 2;
    amplitude *= 0.5f;
  }
  return sum / norm;
}

CellSample Cellular(float x, float y, uint32_t seed, int periodX, int periodY) {
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  // Starting at 1e9 lets the first candidate win; a point in a 3x3 block of cells is searched
  // around the sample.
  CellSample best{1e9f, 1e9f, 0};
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const int cx = ix + ox, cy = iy + oy;
      const int wx = Wrap(cx, periodX), wy = Wrap(cy, periodY);
      // The jitter comes from the wrapped cell but is added to the unwrapped one, so a tiled copy
      // holds the same points shifted by the period.
      const float px = float(cx) + HashUnit(wx, wy, seed);
      const float py = float(cy) + HashUnit(wx, wy, seed ^ 0x5bd1e995u);
      const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      // A new nearest point demotes the old nearest to second; otherwise the point may still beat
      // the second.
      if (d < best.nearest) {
        best.second = best.nearest;
        best.nearest = d;
        best.id = Hash(wx, wy, seed + 7u);
      } else if (d < best.second) {
        best.second = d;
      }
    }
  return best;
}
