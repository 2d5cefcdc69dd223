// cube_tables_test.cpp -- the cube lattice's geometry: where the 216 cubes sit and the
// 24 vertices one cube sends, with both texture-coordinate pairs.
#include <gtest/gtest.h>

#include <array>

#include "show/cube_scene.h"

namespace {

TEST(CubeLattice, SceneArgumentsGiveTheSixCentresOnEachAxis) {
  const LatticeCenters c = ComputeLatticeCenters(4.0f, 20.0f, 0.0f, 0.0f, 0.0f, 4.1f);
  const std::array<double, 6> x = {-60, -36.9904, -13.9809, 9.0287, 32.0383, 55.0478};
  const std::array<double, 6> y = {-60, -35.0156, -10.0312, 14.9532, 39.9376, 64.9221};
  const std::array<double, 6> z = {-60, -36, -12, 12, 36, 60};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c.x[i], x[i], 0.00006);
    EXPECT_NEAR(c.y[i], y[i], 0.00006);
    EXPECT_NEAR(c.z[i], z[i], 0.00006);
  }
}

TEST(CubeLattice, OriginMovesEveryCentreAndPhaseOnlyBendsXAndY) {
  const LatticeCenters base = ComputeLatticeCenters(1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const LatticeCenters moved = ComputeLatticeCenters(1.0f, 2.0f, 10.0f, -20.0f, 5.0f, 0.0f);
  // Phase 0: dx = cos 0 = 1, dy = sin 0 = 0, so x steps by pitch + 1 and y by pitch.
  const std::array<float, 6> x = {-7.5f, -3.5f, 0.5f, 4.5f, 8.5f, 12.5f};
  const std::array<float, 6> yz = {-7.5f, -4.5f, -1.5f, 1.5f, 4.5f, 7.5f};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(base.x[i], x[i]);
    EXPECT_FLOAT_EQ(base.y[i], yz[i]);
    EXPECT_FLOAT_EQ(base.z[i], yz[i]);
    EXPECT_FLOAT_EQ(moved.x[i], x[i] + 10.0f);
    EXPECT_FLOAT_EQ(moved.y[i], yz[i] - 20.0f);
    EXPECT_FLOAT_EQ(moved.z[i], yz[i] + 5.0f);
  }
}

struct ExpectedVertex {
  float x, y, z;  // offset signs
  float s, t;     // unit 0
};

// One cube's 24 vertices as the lattice's faces are laid out: +z, -z, +y, -y, +x, -x.
constexpr std::array<ExpectedVertex, 24> kCube = {{
    {-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0},  {1, 1, 1, 1, 1},    {-1, 1, 1, 0, 1},
    {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1},  {1, -1, -1, 0, 0},
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0},  {1, 1, 1, 1, 0},    {1, 1, -1, 1, 1},
    {-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, -1, 1, 0, 0},  {-1, -1, 1, 1, 0},
    {1, -1, -1, 1, 0}, {1, 1, -1, 1, 1},  {1, 1, 1, 0, 1},    {1, -1, 1, 0, 0},
    {-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1},  {-1, 1, -1, 0, 1},
}};

TEST(CubeVertices, TwentyFourVerticesWithBothCoordinatePairs) {
  for (const float shift : {0.0f, 0.3f, 2.75f}) {
    for (int n = 0; n < 24; ++n) {
      SCOPED_TRACE(::testing::Message() << "shift " << shift << " vertex " << n + 1);
      const CubeVertex v = MakeCubeVertex(n, 4.0f, 9.0f, -35.0f, 12.0f, shift);
      const ExpectedVertex& e = kCube[n];
      EXPECT_FLOAT_EQ(v.x, 9.0f + 4.0f * e.x);
      EXPECT_FLOAT_EQ(v.y, -35.0f + 4.0f * e.y);
      EXPECT_FLOAT_EQ(v.z, 12.0f + 4.0f * e.z);
      EXPECT_FLOAT_EQ(v.s0, e.s);
      EXPECT_FLOAT_EQ(v.t0, e.t);
      EXPECT_FLOAT_EQ(v.s1, e.s + shift);
      EXPECT_FLOAT_EQ(v.t1, e.t - shift);
    }
  }
}

// Every face is counter-clockwise seen from outside: its normal by the right-hand rule
// points away from the cube's centre, along the face's axis.
TEST(CubeVertices, EveryFaceIsCounterClockwiseFromOutside) {
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const CubeVertex a = MakeCubeVertex(face * 4, 1.0f, 0, 0, 0, 0);
    const CubeVertex b = MakeCubeVertex(face * 4 + 1, 1.0f, 0, 0, 0, 0);
    const CubeVertex c = MakeCubeVertex(face * 4 + 2, 1.0f, 0, 0, 0, 0);
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float cx = (a.x + c.x) / 2, cy = (a.y + c.y) / 2, cz = (a.z + c.z) / 2;
    EXPECT_GT(nx * cx + ny * cy + nz * cz, 0.0f);
  }
}

}  // namespace
