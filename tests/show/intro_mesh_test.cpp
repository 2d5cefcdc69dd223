// intro_mesh_test.cpp -- the generated knot as the two mesh passes receive it: counts and
// indices, a closed surface, outward faces and normals, and texture coordinates that never
// run backwards across the wrap.
#include "show/intro_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using Point = std::tuple<float, float, float>;

Point PointOf(const MeshVector3& v) { return {v.x, v.y, v.z}; }

struct Vec {
  double x, y, z;
};
Vec Of(const MeshVector3& v) { return {v.x, v.y, v.z}; }
Vec Minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Case {
  const char* name;
  TorusKnotShape shape;
  bool intro;  // built by FillIntroMesh, turned into the title's plane
};

const Case kCases[] = {
    {"intro", introKnot, true},
    {"trefoil, few sides", {2, 3, 50.0f, 20.0f, 6.0f, 48, 3, 4}, false},
    {"three strands", {3, 7, 100.0f, 25.0f, 9.0f, 210, 6, 10}, false},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KnotMesh : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    built = GetParam().intro ? FillIntroMesh(mesh) : BuildTorusKnot(mesh, GetParam().shape);
  }
  void TearDown() override { FreeMesh(mesh); }

  const MeshVertex& Corner(int32_t face, int k) const {
    return mesh.vertices[mesh.faces[face].vertexIndex[k]];
  }

  TexturedMesh mesh;
  BuiltMesh built{};
};

TEST_P(KnotMesh, CountsAreAsBuiltAndEveryIndexLiesInThePool) {
  const TorusKnotShape& shape = GetParam().shape;
  EXPECT_EQ(built.vertexCount, (shape.segments + 1) * (shape.sides + 1));
  EXPECT_EQ(built.faceCount, 2 * shape.segments * shape.sides);
  EXPECT_EQ(mesh.faceCount, built.faceCount);
  EXPECT_EQ(mesh.hidden, 0);
  ASSERT_NE(mesh.vertices, nullptr);
  ASSERT_NE(mesh.faces, nullptr);
  for (int32_t f = 0; f < mesh.faceCount; ++f)
    for (const int32_t index : mesh.faces[f].vertexIndex)
      ASSERT_TRUE(index >= 0 && index < built.vertexCount) << "face " << f << " index " << index;
}

// Corners at the same place are one point of the surface (the seam repeats positions
// with other texture coordinates). Each edge between two points must then belong to
// exactly two faces, which run along it in opposite directions: a closed surface with
// one consistent winding and no holes for the outline pass to see through.
TEST_P(KnotMesh, SurfaceIsClosedAndConsistentlyWound) {
  std::map<Point, int> pointIds;
  auto id = [&](const MeshVertex& v) {
    return pointIds.emplace(PointOf(v.position), static_cast<int>(pointIds.size())).first->second;
  };
  std::map<std::pair<int, int>, int> directed;
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    const std::array<int, 3> p = {id(Corner(f, 0)), id(Corner(f, 1)), id(Corner(f, 2))};
    ASSERT_TRUE(p[0] != p[1] && p[1] != p[2] && p[2] != p[0]) << "degenerate face " << f;
    for (int k = 0; k < 3; ++k) ++directed[{p[k], p[(k + 1) % 3]}];
  }
  const TorusKnotShape& shape = GetParam().shape;
  EXPECT_EQ(pointIds.size(), static_cast<size_t>(shape.segments * shape.sides));
  for (const auto& [edge, count] : directed) {
    ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " runs one way twice";
    ASSERT_EQ(directed.count({edge.second, edge.first}), 1u)
        << "edge " << edge.first << "-" << edge.second << " has only one face";
  }
}

// Outward: the faces enclose a positive volume (wound counter-clockwise seen from
// outside, the front faces the intro's culling keeps), and every corner's normal is of
// unit length and on the outer side of its face.
TEST_P(KnotMesh, FacesAndNormalsPointOutward) {
  double volume = 0.0;
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    const Vec a = Of(Corner(f, 0).position), b = Of(Corner(f, 1).position),
              c = Of(Corner(f, 2).position);
    const Vec faceNormal = Cross(Minus(b, a), Minus(c, a));
    volume += Dot(a, Cross(b, c)) / 6.0;
    for (int k = 0; k < 3; ++k) {
      const Vec n = Of(Corner(f, k).normal);
      ASSERT_NEAR(std::sqrt(Dot(n, n)), 1.0, 1e-5) << "face " << f << " corner " << k;
      ASSERT_GT(Dot(n, faceNormal), 0.0) << "face " << f << " corner " << k;
    }
  }
  // At least the tube's cross-section (a polygon of `sides` corners) swept along the
  // rings the line winds: the line is longer still, for its twists.
  const TorusKnotShape& shape = GetParam().shape;
  const double twoPi = 6.283185307179586;
  const double section =
      0.5 * shape.sides * shape.tubeRadius * shape.tubeRadius * std::sin(twoPi / shape.sides);
  EXPECT_GT(volume, 0.95 * section * twoPi * shape.ringRadius * shape.turns);
}

// Neighbouring corners are one step apart in the texture, across the seam too: a
// triangle that ran back over the whole repeat would squeeze the picture into a stripe.
TEST_P(KnotMesh, NoFaceSpansMoreThanOneStepOfTheTexture) {
  const TorusKnotShape& shape = GetParam().shape;
  const float stepU = static_cast<float>(shape.repeatsAlong) / static_cast<float>(shape.segments);
  const float stepV = 1.0f / static_cast<float>(shape.sides);
  float highestU = 0.0f;
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      const MeshTexCoord a = Corner(f, k).texCoord, b = Corner(f, (k + 1) % 3).texCoord;
      ASSERT_LE(std::fabs(a.u - b.u), stepU * 1.001f) << "face " << f;
      ASSERT_LE(std::fabs(a.v - b.v), stepV * 1.001f) << "face " << f;
      highestU = std::fmax(highestU, a.u);
    }
  }
  // The line's end meets its start on an edge of the texture.
  EXPECT_EQ(highestU, static_cast<float>(shape.repeatsAlong));
}

INSTANTIATE_TEST_SUITE_P(Shapes, KnotMesh, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
