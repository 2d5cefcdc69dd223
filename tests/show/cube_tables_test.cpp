// cube_tables_test.cpp -- the cube lattice's geometry: where the 216 cubes sit, and what
// the corner table must be for a cube to look whole: six sides, each wound towards the
// viewer and showing the whole picture unmirrored; and the 24 vertices one cube sends.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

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

// A face is four corners in a row of the corner table: +z, -z, +y, -y, +x, -x or in
// any other order, as long as the properties below hold.
constexpr int kFaces = static_cast<int>(cubeCorners.size()) / 4;

const CubeCorner& Corner(int face, int i) { return cubeCorners[static_cast<size_t>(face * 4 + i)]; }

// The axis (0 x, 1 y, 2 z) along which all four corners of a face agree, and their sign
// on it; -1 when they agree on no axis or on more than one.
std::pair<int, float> FaceSide(int face) {
  int axis = -1;
  for (int a = 0; a < 3; ++a) {
    auto along = [a](const CubeCorner& c) { return a == 0 ? c.x : a == 1 ? c.y : c.z; };
    bool same = true;
    for (int i = 1; i < 4; ++i) same = same && along(Corner(face, i)) == along(Corner(face, 0));
    if (same) {
      if (axis != -1) return {-1, 0.0f};
      axis = a;
    }
  }
  if (axis == -1) return {-1, 0.0f};
  const CubeCorner& c = Corner(face, 0);
  return {axis, axis == 0 ? c.x : axis == 1 ? c.y : c.z};
}

TEST(CubeCorners, SixFacesCoverTheSixSidesEachWithItsFourCornersInTurn) {
  ASSERT_EQ(cubeCorners.size(), 24u);
  std::set<std::pair<int, float>> sides;
  for (int face = 0; face < kFaces; ++face) {
    SCOPED_TRACE(face);
    const auto side = FaceSide(face);
    ASSERT_NE(side.first, -1) << "the corners do not lie on one side of the cube";
    EXPECT_TRUE(side.second == 1.0f || side.second == -1.0f);
    sides.insert(side);
    // Walking the four corners goes along the square's edges, never across it, and
    // meets every corner of the side once.
    std::set<std::array<float, 3>> seen;
    for (int i = 0; i < 4; ++i) {
      const CubeCorner& a = Corner(face, i);
      const CubeCorner& b = Corner(face, (i + 1) % 4);
      for (const float v : {a.x, a.y, a.z}) EXPECT_TRUE(v == 1.0f || v == -1.0f);
      EXPECT_EQ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1) << "edge " << i;
      seen.insert({a.x, a.y, a.z});
    }
    EXPECT_EQ(seen.size(), 4u);
  }
  EXPECT_EQ(sides.size(), 6u);
}

// Every face is counter-clockwise seen from outside: its normal by the right-hand rule
// points away from the cube's centre, along the face's axis.
TEST(CubeCorners, EveryFaceIsCounterClockwiseFromOutside) {
  for (int face = 0; face < kFaces; ++face) {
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

// Each face shows the whole picture once, unmirrored: its texture coordinates are the
// four corners of the unit square, walked along its edges in the same turning sense
// as the face's corners are seen from outside (counter-clockwise).
TEST(CubeCorners, EveryFaceShowsTheWholePictureOnceUnmirrored) {
  for (int face = 0; face < kFaces; ++face) {
    SCOPED_TRACE(face);
    std::set<std::pair<float, float>> seen;
    float twiceArea = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const CubeCorner& a = Corner(face, i);
      const CubeCorner& b = Corner(face, (i + 1) % 4);
      EXPECT_TRUE((a.s == 0.0f || a.s == 1.0f) && (a.t == 0.0f || a.t == 1.0f));
      EXPECT_EQ((a.s != b.s) + (a.t != b.t), 1) << "edge " << i;
      seen.insert({a.s, a.t});
      twiceArea += a.s * b.t - b.s * a.t;
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(twiceArea, 2.0f);
  }
}

TEST(CubeVertices, CornerScaledAroundTheCentreWithUnit1Shifted) {
  for (const float shift : {0.0f, 0.3f, 2.75f}) {
    for (int n = 0; n < static_cast<int>(cubeCorners.size()); ++n) {
      SCOPED_TRACE(::testing::Message() << "shift " << shift << " vertex " << n + 1);
      const CubeVertex v = MakeCubeVertex(n, 4.0f, 9.0f, -35.0f, 12.0f, shift);
      const CubeCorner& c = cubeCorners[static_cast<size_t>(n)];
      EXPECT_FLOAT_EQ(v.x, 9.0f + 4.0f * c.x);
      EXPECT_FLOAT_EQ(v.y, -35.0f + 4.0f * c.y);
      EXPECT_FLOAT_EQ(v.z, 12.0f + 4.0f * c.z);
      EXPECT_FLOAT_EQ(v.s0, c.s);
      EXPECT_FLOAT_EQ(v.t0, c.t);
      EXPECT_FLOAT_EQ(v.s1, c.s + shift);
      EXPECT_FLOAT_EQ(v.t1, c.t - shift);
    }
  }
}

}  // namespace
