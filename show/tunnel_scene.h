// tunnel_scene.h -- the tunnel's geometry, open to its tests: the swaying tube's points
// and its texture coordinates.
#pragma once

#include <array>

#include "render/gl.h"

inline constexpr int kTunnelAngleSteps = 16;  // 15 quads around: the circle and 3 repeated
inline constexpr int kTunnelDepthSteps = 32;  // 31 strips along

struct TunnelPoint {
  float x, y, z;
};
// Indexed [angular step r][depth step j].
using TunnelPoints = std::array<std::array<TunnelPoint, kTunnelDepthSteps>, kTunnelAngleSteps>;

// Writes every point of the tube for this time (seconds of animSeconds).
void FillTunnelPoints(float seconds, TunnelPoints& points);
// The wall texture's s for angular step k and t for depth step h.
float TunnelTexCoordS(int k);
float TunnelTexCoordT(float seconds, int h);

// Rebuilds the tube for this time and draws it with the caller's texture, matrices
// and state; leaves the matrices as it found them.
void DrawTunnel(float seconds);

struct TunnelSceneTextures {
  GLuint wall;     // bitmap 131
  GLuint overlay;  // bitmap 197
};
TunnelSceneTextures GetTunnelSceneTextures();
