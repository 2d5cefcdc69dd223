// cube_scene.cpp -- the tumbling lattice of multitextured cubes that darkens a grey field
// and jolts on the music's bass.
//
// Stands on the frame timer (tumbling, texture shift), the spectrum probe (the jolt),
// the multitexture entry points and the overlay quad. The cubes write no depth and
// blend multiplicatively, so overlapping cubes darken each other in any order and
// the overlay is never hidden.
#include "show/cube_scene.h"

#include <cmath>

#include "audio/music.h"
#include "render/bitmap_texture.h"
#include "render/multitexture.h"
#include "render/overlay.h"
#include "resources/bitmap_ids.h"
#include "show/scenes.h"
#include "timing/frame_timer.h"

namespace {

GLuint cubeFaceTexture = 0;
GLuint cubeTintTexture = 0;
GLuint cubeOverlayTexture = 0;

// A bin level above this on the bass probe throws the lattice into distortion.
constexpr float kBeatFrequency = 3.0f;
constexpr float kBeatThreshold = 0.225f;

}  // namespace

CubeSceneTextures GetCubeSceneTextures() {
  return {cubeFaceTexture, cubeTintTexture, cubeOverlayTexture};
}

void LoadCubeScene() {
  cubeFaceTexture = LoadBitmapTexture(kCubeFaceBitmap);
  cubeTintTexture = LoadBitmapTexture(kCubeTintBitmap);
  cubeOverlayTexture = LoadBitmapTexture(kCubeOverlayBitmap);
}

void RenderCubeScene() {
  glClearColor(0.8666667f, 0.8666667f, 0.8666667f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The camera stays at the origin, inside the lattice.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glColor4ub(255, 255, 255, 255);
  // Each fragment multiplies the frame by one minus its own colour.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);

  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, cubeFaceTexture);
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, cubeTintTexture);
  CombineWithPreviousUnit(GL_MODULATE);

  glRotatef(12.14f * animSeconds, 3.15f, 0.0f, 0.0f);
  glRotatef(4.14f * animSeconds, 0.0f, 3.15f, 0.0f);
  glRotatef(8.14f * animSeconds, 0.0f, 0.0f, 3.15f);

  // On a loud bass frame a second perspective goes onto the modelview matrix, so the
  // lattice is put through it before the rotations; for that frame only.
  if (SpectrumLevel(musicStream, kBeatFrequency, kBeatThreshold) > 0.0f)
    gluPerspective(80.0, 1.33333, 1.0, 5000.0);

  DrawCubeLattice(4.0f, 20.0f, 0.0f, 0.0f, 0.0f, 4.1f);

  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);

  // The overlay is wound clockwise: only culling front faces lets it through.
  glCullFace(GL_FRONT);
  DrawOverlay(cubeOverlayTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}

LatticeCenters ComputeLatticeCenters(float halfSize, float gap, float originX, float originY,
                                     float originZ, float phase) {
  const float pitch = halfSize + gap;
  // 2.5 pitches: six positions centred on the origin.
  const float offset = 3.0f * (halfSize + gap) - 0.5f * pitch;
  const float dx = std::cos(phase * 0.8f);
  const float dy = std::sin(phase * 0.34f);
  LatticeCenters centers{};
  for (int i = 0; i < 6; ++i) {
    const float n = static_cast<float>(i);
    centers.x[i] = n * pitch - offset + originX + n * dx;
    centers.y[i] = n * pitch - offset + originY + n * dy;
    centers.z[i] = n * pitch - offset + originZ;
  }
  return centers;
}

void DrawCubeLattice(float halfSize, float gap, float originX, float originY, float originZ,
                     float phase) {
  const LatticeCenters centers =
      ComputeLatticeCenters(halfSize, gap, originX, originY, originZ, phase);
  const float shift = animSeconds * 0.25f;
  for (const float x : centers.x)
    for (const float y : centers.y)
      for (const float z : centers.z) DrawCube(halfSize, x, y, z, shift);
}

CubeVertex MakeCubeVertex(int corner, float halfSize, float centerX, float centerY, float centerZ,
                          float shift) {
  const CubeCorner& c = cubeCorners[corner];
  return {centerX + c.x * halfSize,
          centerY + c.y * halfSize,
          centerZ + c.z * halfSize,
          c.s,
          c.t,
          c.s + shift,
          c.t - shift};
}

void DrawCube(float halfSize, float centerX, float centerY, float centerZ, float shift) {
  glBegin(GL_QUADS);
  for (int corner = 0; corner < static_cast<int>(cubeCorners.size()); ++corner) {
    const CubeVertex v = MakeCubeVertex(corner, halfSize, centerX, centerY, centerZ, shift);
    multitexture.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, v.s0, v.t0);
    multitexture.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, v.s1, v.t1);
    glVertex3f(v.x, v.y, v.z);
  }
  glEnd();
}
