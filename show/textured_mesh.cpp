// textured_mesh.cpp -- the mesh's storage and its two drawing passes.
//
// The passes trust the mesh: faceCount, the arrays and the indices are not checked,
// which is why only AllocateMesh hands out storage and FreeMesh takes it back.
#include "show/textured_mesh.h"

#include "render/multitexture.h"

// Only sets the fields and releases nothing, so it suits a mesh that holds no arrays yet; a later
// AllocateMesh then finds null pointers, which delete[] ignores.
void InitMesh(TexturedMesh& mesh) {
  mesh.faceCount = 0;
  mesh.vertices = nullptr;
  mesh.faces = nullptr;
  mesh.hidden = 0;
  LookUpMultitextureEntryPoints();
}

// Freeing first lets a mesh be reallocated without leaking; the value-initialising () zeroes every
// vertex and face. A count of zero or less leaves that pointer null, e.g. (10, -3) gives 10
// vertices, no faces and faceCount 0.
void AllocateMesh(TexturedMesh& mesh, int32_t vertexCount, int32_t faceCount) {
  FreeMesh(mesh);
  if (vertexCount > 0) mesh.vertices = new MeshVertex[vertexCount]();
  if (faceCount > 0) mesh.faces = new MeshFace[faceCount]();
  mesh.faceCount = faceCount > 0 ? faceCount : 0;
}

void FreeMesh(TexturedMesh& mesh) {
  delete[] mesh.vertices;
  delete[] mesh.faces;
  // A freed mesh must not keep pointing at its old arrays: a later pass or a second
  // FreeMesh would read or release them again.
  mesh.vertices = nullptr;
  mesh.faces = nullptr;
  mesh.faceCount = 0;
}

void DrawMeshMultitextured(const TexturedMesh& mesh, GLuint texture0, GLuint texture1, float shift,
                           bool twoUnits, bool textured) {
  // The two-unit branch takes precedence over textured, so (true, false) still binds both
  // textures.
  if (twoUnits) {
    multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture0);
    multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture1);
  } else if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture0);
  } else {
    glDisable(GL_TEXTURE_2D);
  }

  // A hidden mesh still gets its texture units enabled and disabled; only the triangles are
  // skipped.
  if (mesh.hidden == 0) {
    glBegin(GL_TRIANGLES);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
      for (const int32_t index : mesh.faces[f].vertexIndex) {
        const MeshVertex& vert = mesh.vertices[index];
        if (twoUnits) {
          multitexture.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, vert.texCoord.u, vert.texCoord.v);
          // Example: shift 0.2 moves corner (0.5, 0.5) to (0.3, 0.7) on unit 1, while unit 0 keeps
          // (0.5, 0.5).
          const float u1 = vert.texCoord.u - shift;
          const float v1 = vert.texCoord.v + shift;
          multitexture.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u1, v1);
        } else {
          glTexCoord2f(vert.texCoord.u, vert.texCoord.v);
        }
        glNormal3f(vert.normal.x, vert.normal.y, vert.normal.z);
        glVertex3f(vert.position.x, vert.position.y, vert.position.z);
      }
    }
    glEnd();
  }

  // The two-unit path ends with unit 1 active, which is why DrawMeshPasses selects the units again
  // after it.
  if (twoUnits) {
    multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void DrawMeshOutline(const TexturedMesh& mesh) {
  if (mesh.hidden == 0) {
    glBegin(GL_TRIANGLES);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
      for (const int32_t index : mesh.faces[f].vertexIndex) {
        const MeshVertex& vert = mesh.vertices[index];
        glTexCoord2f(vert.texCoord.u, vert.texCoord.v);
        glNormal3f(vert.normal.x, vert.normal.y, vert.normal.z);
        glVertex3f(vert.position.x, vert.position.y, vert.position.z);
      }
    }
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
}

void DrawMeshPasses(const TexturedMesh& mesh, GLuint base, GLuint scroll, float shift) {
  // Unit 1 is made active first so the signed-add combiner is set on unit 1, the unit that adds
  // the scrolled texture.
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  CombineWithPreviousUnit(GL_ADD_SIGNED_ARB);
  glColor4ub(255, 255, 255, 255);
  DrawMeshMultitextured(mesh, base, scroll, shift, true, false);
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  // These disables repeat what the pass already did; their effect here is to leave unit 0 active.
  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);

  glLineWidth(2.5f);
  // Front-face culling stays on after this pass, and the next draws inherit it unless the caller
  // restores it.
  glCullFace(GL_FRONT);
  glColor4ub(0, 0, 0, 255);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawMeshOutline(mesh);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);
}
