// overlay.cpp -- the additive picture quad every scene lays over its frame last.
#include "render/overlay.h"

// The quad is wound clockwise, so under the default counter-clockwise front face it
// is a back face: the scenes either leave culling off or cull front faces before
// their overlays. It draws in normalised device coordinates, whatever the camera,
// and writes no depth, so overlays drawn in one frame never hide each other.
void DrawOverlay(GLuint texture, float intensity, float halfSize, float centerX, float centerY,
                 float depth) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glDepthMask(GL_FALSE);
  glColor4f(intensity, intensity, intensity, intensity);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);

  const float left = centerX - halfSize;
  const float right = centerX + halfSize;
  const float bottom = centerY - halfSize;
  const float top = centerY + halfSize;
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(left, bottom, depth);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(left, top, depth);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(right, top, depth);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(right, bottom, depth);
  glEnd();

  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}
