// textured_mesh.h -- an indexed triangle mesh with a two-unit textured pass and an
// outline pass, both in immediate mode over the mesh's own arrays.
#pragma once

#include <cstdint>

#include "render/gl.h"

struct MeshVector3 {
  float x, y, z;
};

struct MeshTexCoord {
  float u, v;
};

struct MeshVertex {
  MeshVector3 position;
  MeshTexCoord texCoord;
  MeshVector3 normal;
  float unused;  // carried with the vertex, read by neither pass
};

struct MeshFace {
  int32_t vertexIndex[3];  // corners in drawing order
  int32_t unused[3];       // carried with the face, read by neither pass
};

struct TexturedMesh {
  int32_t faceCount = 0;           // 0 or less draws nothing
  MeshVertex* vertices = nullptr;  // owned; may be null
  MeshFace* faces = nullptr;       // owned; may be null
  int32_t hidden = 0;              // nonzero: both passes skip the triangles
};

static_assert(sizeof(MeshVertex) == 9 * sizeof(float));
static_assert(sizeof(MeshFace) == 6 * sizeof(int32_t));

// Empties the mesh, then looks up the multitexture entry points the two-unit pass needs.
void InitMesh(TexturedMesh& mesh);
// Gives the mesh zeroed storage for this many vertices and faces (faceCount is set to
// `faceCount`), releasing what it held; FreeMesh releases it the matching way.
void AllocateMesh(TexturedMesh& mesh, int32_t vertexCount, int32_t faceCount);
// Releases the arrays and leaves the mesh empty.
void FreeMesh(TexturedMesh& mesh);

// The textured pass: two units (texture1 sampled at the coordinates moved by
// (-shift, +shift)), one texture on the active unit, or no texture.
void DrawMeshMultitextured(const TexturedMesh& mesh, GLuint texture0, GLuint texture1, float shift,
                           bool multitexture, bool textured);
// The same triangles with no texture set-up, so the caller's polygon mode, line width,
// colour and culling decide how they look; ends with texturing off on the active unit.
void DrawMeshOutline(const TexturedMesh& mesh);

// The intro's two passes over the current matrices, as the show and the GL 1.x subset's
// comparison both draw them: unit 1's texture, scrolled by shift, added signed over unit
// 0's (texture0 + texture1 - 0.5 per channel) in white; then, with front faces culled,
// the back faces' edges as black lines 2.5 pixels wide around the textured front faces.
// Leaves texturing off on both units, unit 0 active, front-face culling, and the
// combiner of unit 1 set: the caller saves the texture state around it.
void DrawMeshPasses(const TexturedMesh& mesh, GLuint base, GLuint scroll, float shift);
