// intro_mesh.h -- the intro's object, generated at load time: a torus knot drawn as a
// closed tube, braided around the rim of the tumbling title.
#pragma once

#include <cstdint>

#include "show/textured_mesh.h"

// A (turns, twists) torus knot: its centre line winds `turns` times around the z axis
// at distance `ringRadius`, and meanwhile `twists` times around that circle at distance
// `twistRadius`; a tube of radius `tubeRadius` is swept along it. Two turns and an odd
// number of twists make a two-strand braid closed into a ring. The two numbers must
// have no common factor, or the line closes early and overlaps itself.
struct TorusKnotShape {
  int32_t turns;
  int32_t twists;
  float ringRadius;
  float twistRadius;
  float tubeRadius;  // below twistRadius, so the strands do not cut through each other
  int32_t segments;  // along the centre line
  int32_t sides;     // around the tube
  // The texture repeats this many times along the whole line (u) and once around the
  // tube (v): whole repeats, so the line's end meets its start on an edge of the texture.
  int32_t repeatsAlong;
};

// What BuildTorusKnot made: the pool has (segments + 1) x (sides + 1) vertices, the
// last row and column repeating the first ones' positions with the texture coordinate
// carried on to the next whole number, so no triangle spans the wrap backwards.
struct BuiltMesh {
  int32_t vertexCount;
  int32_t faceCount;
};

// Fills the mesh with the knot's tube: faces wound counter-clockwise seen from outside,
// unit normals pointing out of the tube. Storage comes from AllocateMesh, so FreeMesh
// releases it.
BuiltMesh BuildTorusKnot(TexturedMesh& mesh, const TorusKnotShape& shape);

// The intro's knot, turned into the plane of the title quads so that it rings the
// emblem's rim, where the pulsing lettering weaves under and over its strands.
inline constexpr TorusKnotShape introKnot{2, 9, 188.0f, 12.0f, 8.0f, 144, 8, 34};
BuiltMesh FillIntroMesh(TexturedMesh& mesh);
