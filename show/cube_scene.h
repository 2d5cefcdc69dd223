// cube_scene.h -- the cube lattice's geometry, open to its tests: the cube centres
// and the 24 vertices of one cube with their two texture-coordinate pairs.
#pragma once

#include <array>

#include "render/gl.h"

// One corner of a cube: the signs of its offset from the centre and its unit-0
// texture coordinates. Unit 1 gets the same coordinates moved by (+shift, -shift).
struct CubeCorner {
  float x, y, z;
  float s, t;
};

// Every face counter-clockwise seen from outside, so back-face culling keeps the
// faces turned towards the camera; each face shows the whole picture once.
inline constexpr std::array<CubeCorner, 24> cubeCorners = {{
    {-1, -1, +1, 0, 0}, {+1, -1, +1, 1, 0}, {+1, +1, +1, 1, 1}, {-1, +1, +1, 0, 1},  // +z
    {-1, -1, -1, 1, 0}, {-1, +1, -1, 1, 1}, {+1, +1, -1, 0, 1}, {+1, -1, -1, 0, 0},  // -z
    {-1, +1, -1, 0, 1}, {-1, +1, +1, 0, 0}, {+1, +1, +1, 1, 0}, {+1, +1, -1, 1, 1},  // +y
    {-1, -1, -1, 1, 1}, {+1, -1, -1, 0, 1}, {+1, -1, +1, 0, 0}, {-1, -1, +1, 1, 0},  // -y
    {+1, -1, -1, 1, 0}, {+1, +1, -1, 1, 1}, {+1, +1, +1, 0, 1}, {+1, -1, +1, 0, 0},  // +x
    {-1, -1, -1, 0, 0}, {-1, -1, +1, 1, 0}, {-1, +1, +1, 1, 1}, {-1, +1, -1, 0, 1},  // -x
}};

// A vertex as DrawCube sends it.
struct CubeVertex {
  float x, y, z;  // position
  float s0, t0;   // texture unit 0
  float s1, t1;   // texture unit 1
};

CubeVertex MakeCubeVertex(int corner, float halfSize, float centerX, float centerY, float centerZ,
                          float shift);

// The six centre coordinates along each axis; cubes sit at every (x[i], y[j], z[k]).
struct LatticeCenters {
  std::array<float, 6> x, y, z;
};
LatticeCenters ComputeLatticeCenters(float halfSize, float gap, float originX, float originY,
                                     float originZ, float phase);

// 216 cubes; the texture shift follows animSeconds. All GL state is the caller's.
void DrawCubeLattice(float halfSize, float gap, float originX, float originY, float originZ,
                     float phase);
// One cube of edge 2 x halfSize as a single batch of 24 vertices with two texture units.
void DrawCube(float halfSize, float centerX, float centerY, float centerZ, float shift);

struct CubeSceneTextures {
  GLuint face;     // bitmap 180, texture unit 0
  GLuint tint;     // bitmap 122, texture unit 1
  GLuint overlay;  // bitmap 182
};
CubeSceneTextures GetCubeSceneTextures();
