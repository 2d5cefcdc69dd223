// tunnel_scene.cpp -- the swaying, fogged tube whose wall streams towards the viewer.
//
// Stands on the frame timer (the sway and the texture stream) and the overlay quad.
// The tube's mouth stays around the eye while the deeper rings swing; linear black
// fog swallows everything from 20 units on.
#include "show/tunnel_scene.h"

#include <cmath>

#include "render/bitmap_texture.h"
#include "render/overlay.h"
#include "resources/bitmap_ids.h"
#include "show/scenes.h"
#include "timing/frame_timer.h"

namespace {

GLuint tunnelWallTexture = 0;
GLuint tunnelOverlayTexture = 0;

// Scratch storage of DrawTunnel, rebuilt in full every frame.
TunnelPoints tunnelPoints;

// The sway frequencies, per unit of T = 45 x seconds.
constexpr float kSwayX1 = 0.037037037f;  // 1/27
constexpr float kSwayY1 = 0.04f;         // 1/25
constexpr float kSwayX2 = 0.07692308f;   // 1/13
constexpr float kSwayY2 = 0.05882353f;   // 1/17

}  // namespace

TunnelSceneTextures GetTunnelSceneTextures() { return {tunnelWallTexture, tunnelOverlayTexture}; }

void LoadTunnelScene() {
  tunnelWallTexture = LoadBitmapTexture(kTunnelWallBitmap);
  tunnelOverlayTexture = LoadBitmapTexture(kTunnelOverlayBitmap);
}

void FillTunnelPoints(float seconds, TunnelPoints& points) {
  const float T = 45.0f * seconds;
  // Subtracting the mouth's own sway keeps the mouth around the eye.
  const float a = std::sin(kSwayX1 * T);
  const float b = std::cos(kSwayY1 * T);
  const float c = std::cos(kSwayX2 * T);
  const float d = std::sin(kSwayY2 * T);
  for (int r = 0; r < kTunnelAngleSteps; ++r) {
    const float theta = 0.5235988f * static_cast<float>(r);
    const float cosTheta = std::cos(theta);
    const float sinTheta = std::sin(theta);
    for (int j = 0; j < kTunnelDepthSteps; ++j) {
      const float m = T + 2.0f * static_cast<float>(j);
      const float radius = 3.0f - 0.083333336f * static_cast<float>(j);
      TunnelPoint& p = points[r][j];
      p.x = 2.0f * std::sin(kSwayX1 * m) + std::cos(kSwayX2 * m) + radius * cosTheta - 2.0f * a - c;
      p.y = 2.5f * std::cos(kSwayY1 * m) + std::sin(kSwayY2 * m) + radius * sinTheta - 2.0f * b - d;
      p.z = -2.0f * static_cast<float>(j);
    }
  }
}

float TunnelTexCoordS(int k) { return 0.25f * static_cast<float>(k - 1); }

float TunnelTexCoordT(float seconds, int h) {
  const float T = 45.0f * seconds;
  const float base = 0.025f * T + 0.0625f * seconds;
  return base + 0.03125f * static_cast<float>(h);
}

void DrawTunnel(float seconds) {
  FillTunnelPoints(seconds, tunnelPoints);
  // Each quad is counter-clockwise seen from the axis, so back-face culling keeps the
  // inner wall.
  for (int h = 0; h + 1 < kTunnelDepthSteps; ++h) {
    const float tNear = TunnelTexCoordT(seconds, h);
    const float tFar = TunnelTexCoordT(seconds, h + 1);
    glBegin(GL_QUADS);
    for (int i = 0; i + 1 < kTunnelAngleSteps; ++i) {
      const float sLeft = TunnelTexCoordS(i);
      const float sRight = TunnelTexCoordS(i + 1);
      const TunnelPoint& p1 = tunnelPoints[i][h];
      const TunnelPoint& p2 = tunnelPoints[i + 1][h];
      const TunnelPoint& p3 = tunnelPoints[i + 1][h + 1];
      const TunnelPoint& p4 = tunnelPoints[i][h + 1];
      glTexCoord2f(sLeft, tNear);
      glVertex3f(p1.x, p1.y, p1.z);
      glTexCoord2f(sRight, tNear);
      glVertex3f(p2.x, p2.y, p2.z);
      glTexCoord2f(sRight, tFar);
      glVertex3f(p3.x, p3.y, p3.z);
      glTexCoord2f(sLeft, tFar);
      glVertex3f(p4.x, p4.y, p4.z);
    }
    glEnd();
  }
}

void RenderTunnelScene() {
  // The clear colour is GL's initial black, brought back after every scene.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(65.0, 1.33333, 1.0, 5000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const GLfloat fogColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_LINEAR));
  glFogf(GL_FOG_START, 10.0f);
  glFogf(GL_FOG_END, 20.0f);
  glFogfv(GL_FOG_COLOR, fogColor);
  glEnable(GL_FOG);

  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tunnelWallTexture);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glColor4ub(255, 255, 255, 255);

  // The eye sits on the axis 2 units in front of the mouth, so every tube fragment lies
  // just behind the overlay's window depth.
  gluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  DrawTunnel(animSeconds);

  // The overlay is wound clockwise: only culling front faces lets it through.
  glCullFace(GL_FRONT);
  DrawOverlay(tunnelOverlayTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}
