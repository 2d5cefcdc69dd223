// intro_mesh.cpp -- the torus knot the intro draws in its two mesh passes, swept as a
// tube and laid over the title's plane, and the glide that takes it out of the
// invitation's way.
#include "show/intro_mesh.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec3 {
  double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalize(Vec3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

constexpr double kTwoPi = 6.283185307179586;

// Its resting place, in the screen's -1..1 coordinates and distance from the eye: the
// top right, right of every line of the invitation, and far enough back to fit there.
constexpr double kRestingX = 0.66;
constexpr double kRestingY = 0.42;
constexpr double kRestingDepth = 3000.0;

// The tube's cross-section frame at one point of the centre line: `normal` and
// `binormal` span the circle swept around it.
struct Ring {
  Vec3 centre, normal, binormal;
};

// Taken from the line's offset off the torus' core circle rather than from its
// curvature: that offset never vanishes, so the frame neither flips nor spins, and it
// comes back to itself at the end of the line, which keeps the tube's seam closed.
Ring RingAt(const TorusKnotShape& shape, double phi) {
  const double p = shape.turns, q = shape.twists;
  const double radius = shape.ringRadius, twist = shape.twistRadius;
  const Vec3 outward{std::cos(p * phi), std::sin(p * phi), 0.0};
  const Vec3 along{-std::sin(p * phi), std::cos(p * phi), 0.0};
  const Vec3 up{0.0, 0.0, 1.0};
  const double reach = radius + twist * std::cos(q * phi);
  const Vec3 offset = (twist * std::cos(q * phi)) * outward + (twist * std::sin(q * phi)) * up;
  const Vec3 centre = radius * outward + offset;
  const Vec3 tangent = Normalize((-twist * q * std::sin(q * phi)) * outward + (reach * p) * along +
                                 (twist * q * std::cos(q * phi)) * up);
  const Vec3 normal = Normalize(offset - Dot(offset, tangent) * tangent);
  return {centre, normal, Cross(tangent, normal)};
}

MeshVector3 ToMesh(Vec3 a) {
  return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
}

// The title quads are drawn after turning 45 degrees about z, then 70 about x (their
// own spin about z comes last and does not move a ring centred on that axis).
Vec3 IntoTitlePlane(Vec3 a) {
  const double tilt = 70.0 * kTwoPi / 360.0, turn = 45.0 * kTwoPi / 360.0;
  const Vec3 tilted{a.x, a.y * std::cos(tilt) - a.z * std::sin(tilt),
                    a.y * std::sin(tilt) + a.z * std::cos(tilt)};
  return {tilted.x * std::cos(turn) - tilted.y * std::sin(turn),
          tilted.x * std::sin(turn) + tilted.y * std::cos(turn), tilted.z};
}

}  // namespace

BuiltMesh BuildTorusKnot(TexturedMesh& mesh, const TorusKnotShape& shape) {
  const int32_t columns = shape.sides + 1;
  const int32_t vertexCount = (shape.segments + 1) * columns;
  const int32_t faceCount = 2 * shape.segments * shape.sides;
  AllocateMesh(mesh, vertexCount, faceCount);

  for (int32_t i = 0; i <= shape.segments; ++i) {
    // The last row takes the first row's angle, not 2 pi, so its positions are the
    // first row's to the bit and the surface closes exactly.
    const Ring ring = RingAt(shape, kTwoPi * (i % shape.segments) / shape.segments);
    for (int32_t j = 0; j <= shape.sides; ++j) {
      const double theta = kTwoPi * (j % shape.sides) / shape.sides;
      const Vec3 out = std::cos(theta) * ring.normal + std::sin(theta) * ring.binormal;
      MeshVertex& vertex = mesh.vertices[i * columns + j];
      vertex.position = ToMesh(ring.centre + shape.tubeRadius * out);
      vertex.texCoord = {
          static_cast<float>(static_cast<double>(shape.repeatsAlong) * i / shape.segments),
          static_cast<float>(static_cast<double>(j) / shape.sides)};
      vertex.normal = ToMesh(out);
    }
  }

  // Around the tube first, then along it: that order faces the triangles outward.
  MeshFace* face = mesh.faces;
  for (int32_t i = 0; i < shape.segments; ++i) {
    for (int32_t j = 0; j < shape.sides; ++j) {
      const int32_t a = i * columns + j, b = a + 1, c = b + columns, d = a + columns;
      *face++ = {{a, b, c}, {0, 0, 0}};
      *face++ = {{a, c, d}, {0, 0, 0}};
    }
  }
  return {vertexCount, faceCount};
}

BuiltMesh FillIntroMesh(TexturedMesh& mesh) {
  const BuiltMesh built = BuildTorusKnot(mesh, introKnot);
  for (int32_t v = 0; v < built.vertexCount; ++v) {
    MeshVertex& vertex = mesh.vertices[v];
    const MeshVector3 p = vertex.position, n = vertex.normal;
    vertex.position = ToMesh(IntoTitlePlane({p.x, p.y, p.z + kIntroKnotLift}));
    vertex.normal = ToMesh(IntoTitlePlane({n.x, n.y, n.z}));
  }
  return built;
}

MeshVector3 IntroKnotOffset(float anim, float aimX, float slide) {
  const double glide = std::clamp(
      static_cast<double>(kIntroKnotGlideFrom - slide) / (kIntroKnotGlideFrom - kIntroKnotGlideTo),
      0.0, 1.0);
  const double eased = glide * glide * (3.0 - 2.0 * glide);
  if (eased == 0.0) return {0.0f, 0.0f, 0.0f};

  // The intro's camera, as gluLookAt builds it: the aim point's own drift is what
  // keeps the resting place in the same corner of the screen.
  const Vec3 eye{0.0, 0.0, -1300.0};
  const Vec3 forward = Normalize(Vec3{aimX, -50.0, 0.0} - eye);
  const Vec3 side = Normalize(Cross(forward, {0.0, 1.0, 0.0}));
  const Vec3 up = Cross(side, forward);
  const double halfHeight = std::tan(37.5 * kTwoPi / 360.0);
  const double depth = kRestingDepth;
  const Vec3 resting = eye + (kRestingX * depth * halfHeight * 1.33333) * side +
                       (kRestingY * depth * halfHeight) * up + depth * forward;
  Vec3 offset = (eased / 4.5) * resting;

  // The tumbling turns about z, then y, then x (the scene's order, products in float);
  // undone in reverse.
  auto turn = [](double degrees, double& a, double& b) {
    const double r = -degrees * kTwoPi / 360.0;
    const double c = std::cos(r), s = std::sin(r);
    const double a2 = a * c - b * s;
    b = a * s + b * c;
    a = a2;
  };
  turn(62.43f * anim, offset.x, offset.y);
  turn(43.43f * anim, offset.z, offset.x);
  turn(39.43f * anim, offset.y, offset.z);

  return ToMesh(offset);
}
