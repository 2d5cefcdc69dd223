// timeline.cpp -- picks the scene of the moment by music time and runs it with its
// GL attribute state saved and restored around it.
#include "show/timeline.h"

#include <array>

#include "audio/music.h"
#include "render/gl.h"

// The twenty attribute groups of OpenGL 1.1. The matrices themselves are not among
// them: what a scene leaves there is what the next frame's scene finds.
constexpr GLbitfield kAllAttributeGroups = 0xFFFFF;

void RenderSceneIsolated(void (*render)()) {
  // Mesa 22's glPopAttrib can bring back a stale current colour: the one set last
  // inside the scene, when the scene nested a push and pop of its own after setting
  // it (the intro does). The colour is put back by hand so no scene hands it on.
  std::array<GLfloat, 4> currentColor{};
  glGetFloatv(GL_CURRENT_COLOR, currentColor.data());
  glPushAttrib(kAllAttributeGroups);
  render();
  glPopAttrib();
  glColor4fv(currentColor.data());
}

void RenderSceneAtMusicTime() {
  // Every slot is tested on the one stored value; the slots are disjoint, so at
  // most one scene draws. A frame with no scene leaves the back buffer untouched.
  const float t = musicSeconds;
  for (const TimelineSlot& slot : timelineSlots) {
    if (SlotHolds(slot, t)) RenderSceneIsolated(slot.render);
  }
}

void RenderTimeline() {
  UpdateMusicSeconds();
  RenderSceneAtMusicTime();
}
