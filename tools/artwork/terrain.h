// terrain.h -- a lit height field seen from low above, drawn column by column front to back
// over a sky that the caller has already painted (the fog takes its colour from that sky).
#pragma once

#include <cstdint>

#include "image.h"
#include "vec3.h"

struct TerrainLook {
  uint32_t seed;
  float height;  // peak height in world units
  float scale;   // noise features per world unit
  float cameraHeight;
  float horizonRow;  // screen row of the horizon, as a fraction of the picture's height
  float waterLevel;  // below this the ground is a mirror; negative for none
  Vec3 sun;          // unit vector towards the light
  Rgb sunColor, shadowColor, lowColor, highColor;
  float snowLine;  // fraction of `height` above which flat ground turns to highColor
  float fog;       // density per world unit
};

void DrawTerrain(Image& image, const TerrainLook& look);
