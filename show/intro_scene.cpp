// intro_scene.cpp -- the tumbling title in its braided knot over the dark blue field,
// and the rising invitation text.
//
// Stands on the frame timer (tumbling, pulsing, scroll), the music position (the gate
// at 13.73 s), the textured mesh with the knot generated into it, and the overlay
// quad. The perspective goes into the modelview matrix: the projection is left at the
// identity nothing before this scene changes.
#include "show/intro_scene.h"

#include <cmath>
#include <vector>

#include "audio/music.h"
#include "render/bitmap_texture.h"
#include "render/overlay.h"
#include "resources/bitmap_ids.h"
#include "show/intro_mesh.h"
#include "show/scenes.h"
#include "show/textured_mesh.h"
#include "timing/frame_timer.h"

float lookAtX = 20.0f;
float textSlide = 1.0f;

namespace {

TexturedMesh introMesh;
GLuint meshScrollTexture = 0;
GLuint meshBaseTexture = 0;
GLuint titleTexture = 0;
GLuint textTexture = 0;
// The knot's vertex positions around the title's centre; each frame places it from these.
std::vector<MeshVector3> knotAtRest;

constexpr float kLookAtXLimit = 340.0f;
constexpr float kTextSlideLimit = -1.25f;

// One title quad of half-size h in the plane z = 0, wound counter-clockwise.
void DrawTitleQuad(float h) {
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-h, -h, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-h, h, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(h, h, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(h, -h, 0.0f);
  glEnd();
}

}  // namespace

IntroSceneTextures GetIntroSceneTextures() {
  return {meshScrollTexture, meshBaseTexture, titleTexture, textTexture};
}

TexturedMesh& GetIntroMesh() { return introMesh; }

void LoadIntroScene() {
  InitMesh(introMesh);
  const BuiltMesh knot = FillIntroMesh(introMesh);
  knotAtRest.resize(static_cast<size_t>(knot.vertexCount));
  for (int32_t v = 0; v < knot.vertexCount; ++v) knotAtRest[v] = introMesh.vertices[v].position;
  meshScrollTexture = LoadBitmapTexture(kMeshPatternBitmap);
  meshBaseTexture = LoadBitmapTexture(kValleyBitmap);
  titleTexture = LoadBitmapTexture(kTitleBitmap);
  textTexture = LoadBitmapTexture(kInvitationBitmap);
}

void RenderIntroScene() {
  const float t = animSeconds;
  const double d = FrameDelta();
  const float m = musicSeconds;

  glClearColor(0.0f, 0.0f, 10.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);

  // The limit is tested before the step, so the value may pass it by one frame's step.
  if (m > kIntroGateSeconds && lookAtX < kLookAtXLimit)
    lookAtX = static_cast<float>(static_cast<double>(lookAtX) + 15.0 * d);
  gluLookAt(0.0, 0.0, -1300.0, lookAtX, -50.0, 0.0, 0.0, 1.0, 0.0);
  glRotatef(62.43f * t, 0.0f, 0.0f, 1.0f);
  glRotatef(43.43f * t, 0.0f, 1.0f, 0.0f);
  glRotatef(39.43f * t, 1.0f, 0.0f, 0.0f);

  // The text's slide as it stands before this frame's step below: one frame behind,
  // under a pixel.
  const MeshVector3 knotAt = IntroKnotOffset(t, lookAtX, textSlide);
  for (size_t v = 0; v < knotAtRest.size(); ++v) {
    const MeshVector3 rest = knotAtRest[v];
    introMesh.vertices[v].position = {rest.x + knotAt.x, rest.y + knotAt.y, rest.z + knotAt.z};
  }

  glPushAttrib(GL_TEXTURE_BIT);
  glScalef(4.5f, 4.5f, 4.5f);
  DrawMeshPasses(introMesh, meshBaseTexture, meshScrollTexture, 0.2f * t);

  // The title quads keep the tumbling, the camera and the mesh scale, tilted on top.
  glColor4ub(255, 255, 255, 0);
  glDisable(GL_CULL_FACE);
  glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
  glRotatef(70.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(t, 0.0f, 0.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, titleTexture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  const float a = static_cast<float>(50.0 * std::sin(2.0 * static_cast<double>(t)));
  const float b = static_cast<float>(50.0 * std::sin(3.0 * static_cast<double>(t)));
  DrawTitleQuad(200.0f + a);
  DrawTitleQuad(200.0f + b);
  glDepthMask(GL_TRUE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glPopAttrib();

  if (m > kIntroGateSeconds) {
    if (textSlide > kTextSlideLimit)
      textSlide = static_cast<float>(static_cast<double>(textSlide) - 0.125 * d);
    DrawOverlay(textTexture, 1.0f, 1.0f, -0.25f, -textSlide, 0.0f);
  }
}

void ReleaseIntroScene() {
  FreeMesh(introMesh);
  knotAtRest.clear();
}
