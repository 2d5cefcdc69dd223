// timeline.cpp -- picks the scene of the moment by music time and runs it with its
// GL attribute state saved and restored around it.
#include "show/timeline.h"

#include "audio/music.h"
#include "render/gl.h"

// The twenty attribute groups of OpenGL 1.1. The matrices themselves are not among
// them: what a scene leaves there is what the next frame's scene finds.
constexpr GLbitfield kAllAttributeGroups = 0xFFFFF;

void RenderSceneAtMusicTime() {
  // Every slot is tested on the one stored value; the slots are disjoint, so at
  // most one scene draws. A frame with no scene leaves the back buffer untouched.
  const float t = musicSeconds;
  for (const TimelineSlot& slot : timelineSlots) {
    if (!SlotHolds(slot, t)) continue;
    glPushAttrib(kAllAttributeGroups);
    slot.render();
    glPopAttrib();
  }
}

void RenderTimeline() {
  UpdateMusicSeconds();
  RenderSceneAtMusicTime();
}
