// warm_up.cpp -- the show's scenes drawn before the music starts, leaving no trace on
// screen or in the state the frames hand on.
#include "show/warm_up.h"

#include "audio/music.h"
#include "render/gl.h"
#include "render/multitexture.h"
#include "show/intro_scene.h"
#include "show/timeline.h"

void WarmUpScenes() {
  if (multitexture.glActiveTextureARB == nullptr || multitexture.glMultiTexCoord2fARB == nullptr)
    return;

  const float savedMusicSeconds = musicSeconds;
  const float savedLookAtX = lookAtX;
  const float savedTextSlide = textSlide;
  // The scenes set the matrices they use and leave them behind, and the intro relies
  // on the projection that the frames before it leave (the identity at start-up).
  GLint matrixMode = GL_MODELVIEW;
  GLfloat projection[16];
  GLfloat modelview[16];
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  GLubyte pixel[4];
  GLfloat depth = 1.0f;
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  if (depthBits > 0) glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

  // The driver's work that matters here (a shader for each state the scene draws
  // with, each texture readied for sampling) does not depend on how many pixels pass.
  glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawOutOfSight(true);
  for (const float t : warmUpMusicTimes) {
    musicSeconds = t;
    for (int round = 0; round < warmUpRounds; ++round) RenderSceneAtMusicTime();
  }
  glDisable(GL_DITHER);
  glClearColor(pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f);
  glClearDepth(depth);
  glClear(depthBits > 0 ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  // Done now, inside start-up, rather than behind the first frame.
  glFinish();

  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
  glMatrixMode(static_cast<GLenum>(matrixMode));
  musicSeconds = savedMusicSeconds;
  lookAtX = savedLookAtX;
  textSlide = savedTextSlide;
}

void DrawOutOfSight(bool outOfSight) {
  if (outOfSight) {
    glScissor(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}
