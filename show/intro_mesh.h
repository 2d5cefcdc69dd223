// intro_mesh.h -- the intro's object, generated at load time: a torus knot drawn as a
// closed tube, a braided ring hovering over the tumbling title, and where it stands in
// each frame.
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

// The intro's knot: a ring that fits the view at every turn of the tumbling (the
// title's own rim does not), laid parallel to the title quads and lifted off their
// plane so that, around the title, it never cuts through them: a cut at that distance
// falls between steps of a 16-bit depth buffer and comes out saw-toothed. Its nearest point stays
// `kIntroKnotLift` - twistRadius - tubeRadius above the plane: more than a depth
// step at the far side of the tumbling.
inline constexpr TorusKnotShape introKnot{2, 5, 100.0f, 10.0f, 6.5f, 40, 4, 12};
inline constexpr float kIntroKnotLift = 36.0f;
BuiltMesh FillIntroMesh(TexturedMesh& mesh);

// Where the knot's centre stands, in the mesh's own coordinates, for a frame drawn at
// animation time `anim` with the camera aimed at x = `aimX` and the invitation at
// `slide` (the scene's lookAtX and textSlide). Before the text comes up it is the
// title's centre; while the text's first lines rise towards the title, the knot
// glides off to the top right and back into the distance, clear of every line of the
// invitation, and goes on tumbling there. Undoes the tumbling and the mesh scale, so
// the glide is a straight line on screen whatever the knot's turn.
MeshVector3 IntroKnotOffset(float anim, float aimX, float slide);
// The glide runs while the invitation's first line climbs from the bottom of the
// screen to a quarter of the way up (the text's slide between these two values): the
// knot is out of the way before that line reaches its lowest edge. On the way it may
// pass the title's plane once, for a few frames.
inline constexpr float kIntroKnotGlideFrom = 0.8f;
inline constexpr float kIntroKnotGlideTo = 0.45f;
