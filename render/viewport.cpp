// viewport.cpp -- the show's picture kept at 4:3 in a window or screen of another
// shape. The scenes' projection keeps its 4:3 aspect, so a picture stretched to the
// drawable's shape would be distorted; it is fitted and the rest painted black.
#include "render/viewport.h"

#include <cstdint>

#include "render/gl.h"

namespace {

int drawableWidth = 0;
int drawableHeight = 0;
ViewportRect current{0, 0, 0, 0};

}  // namespace

ViewportRect FitShowViewport(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  const int64_t w = width;
  const int64_t h = height;
  ViewportRect fitted{0, 0, width, height};
  if (w * 3 > h * 4) {
    fitted.width = static_cast<int>((h * 4 + 1) / 3);  // nearest whole pixel
  } else {
    fitted.height = static_cast<int>((w * 3 + 2) / 4);
  }
  fitted.x = (width - fitted.width) / 2;
  fitted.y = (height - fitted.height) / 2;
  return fitted;
}

void SetShowViewport(int width, int height) {
  drawableWidth = width;
  drawableHeight = height;
  current = FitShowViewport(width, height);
  glViewport(current.x, current.y, current.width, current.height);
}

// Every scene runs inside a save and restore of all attribute groups, so the colour
// mask here is always the default one that lets a clear write every channel.
void PaintViewportBars() {
  const bool pillars = current.width < drawableWidth;
  const bool letterbox = current.height < drawableHeight;
  if (!pillars && !letterbox) return;
  glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (pillars) {
    glScissor(0, 0, current.x, drawableHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    const int right = current.x + current.width;
    glScissor(right, 0, drawableWidth - right, drawableHeight);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (letterbox) {
    glScissor(0, 0, drawableWidth, current.y);
    glClear(GL_COLOR_BUFFER_BIT);
    const int top = current.y + current.height;
    glScissor(0, top, drawableWidth, drawableHeight - top);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glPopAttrib();
}
