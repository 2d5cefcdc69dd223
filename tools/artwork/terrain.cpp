// terrain.cpp -- voxel-column height-field renderer: each screen column marches once from near
// to far and paints the rows that each step raises above what is already drawn.
#include "terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "color.h"
#include "noise.h"

namespace {

float Height(const TerrainLook& look, float x, float z) {
  const float r = Ridged(x * look.scale, z * look.scale, 6, look.seed);
  // A valley opens along the view axis so the eye sees down it towards the horizon.
  const float valley = Smoothstep(0.1f, 1.0f, std::fabs(x) / (30.0f + 0.5f * z));
  return look.height * r * r * (0.08f + 0.92f * valley);
}

}  // namespace

void DrawTerrain(Image& image, const TerrainLook& look) {
  const float focal = 0.9f * float(image.width);
  const float horizon = look.horizonRow * float(image.height);
  const Image sky = image;
  std::vector<bool> water(image.pixels.size(), false);
  // Fog takes the sky's colour just above the horizon, averaged so that no star tints a column.
  std::vector<Rgb> fogColors(size_t(image.width));
  const int fogRow = std::clamp(int(horizon) - 4, 2, image.height - 3);
  for (int col = 0; col < image.width; ++col) {
    Rgb sum;
    int count = 0;
    for (int y = fogRow - 2; y <= fogRow + 2; ++y)
      for (int x = std::max(0, col - 16); x <= std::min(image.width - 1, col + 16); ++x, ++count)
        sum = sum + sky.At(x, y);
    fogColors[size_t(col)] = sum * (1.0f / float(count));
  }
  for (int col = 0; col < image.width; ++col) {
    const float dirX = (float(col) + 0.5f - 0.5f * float(image.width)) / focal;
    float lowest = float(image.height);  // rows below this are already drawn
    for (float z = 2.0f; z < 2000.0f && lowest > 0.0f; z += 0.01f + z * 0.0025f) {
      const float x = dirX * z;
      float h = Height(look, x, z);
      const bool wet = h < look.waterLevel;
      if (wet) h = look.waterLevel;
      const float row = horizon - (h - look.cameraHeight) / z * focal;
      if (row >= lowest) continue;
      Rgb color;
      if (!wet) {
        const float e = 0.6f;
        const Vec3 normal = Normalize({h - Height(look, x + e, z), e, h - Height(look, x, z + e)});
        const float lit = std::fmax(0.0f, Dot(normal, look.sun));
        const float snow =
            Smoothstep(look.snowLine - 0.08f, look.snowLine + 0.08f, h / look.height) *
            Smoothstep(0.55f, 0.85f, normal.y);
        const Rgb ground = Mix(look.lowColor, look.highColor, snow);
        color = ground * (look.shadowColor + look.sunColor * lit);
      }
      const float haze = 1.0f - std::exp(-z * look.fog);
      const Rgb fogColor = fogColors[size_t(col)];
      for (int y = std::max(0, int(std::ceil(row))); y < int(lowest); ++y) {
        const size_t i = size_t(y) * size_t(image.width) + size_t(col);
        water[i] = wet;
        image.pixels[i] = wet ? Grey(haze) : Mix(color, fogColor, haze);
      }
      lowest = std::max(0.0f, std::ceil(row));
    }
  }
  // Water mirrors what stands above the horizon, rippled, and mixes into the fog by distance.
  for (int y = 0; y < image.height; ++y)
    for (int col = 0; col < image.width; ++col) {
      const size_t i = size_t(y) * size_t(image.width) + size_t(col);
      if (!water[i]) continue;
      const float haze = image.pixels[i].r;
      const float below = float(y) - horizon;
      const float wave =
          GradientNoise(float(col) * 0.02f, below * below * 0.02f, look.seed + 9u) * below * 0.15f;
      const int sx = std::clamp(col + int(wave), 0, image.width - 1);
      const int sy = std::clamp(int(horizon - below), 0, image.height - 1);
      const Rgb mirrored =
          water[size_t(sy) * size_t(image.width) + size_t(sx)] ? sky.At(sx, sy) : image.At(sx, sy);
      const Rgb fogColor = fogColors[size_t(col)];
      image.pixels[i] = Mix(mirrored * Rgb{0.55f, 0.6f, 0.7f}, fogColor, haze * 0.6f);
    }
}
