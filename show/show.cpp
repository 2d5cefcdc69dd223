// show.cpp -- the show's start-up order and its frame step.
#include "show/show.h"

#include "show/scenes.h"
#include "show/timeline.h"
#include "show/warm_up.h"
#include "timing/frame_timer.h"

// The frame timer is created before any loader runs, so the time spent loading counts into the
// first frame's animSeconds and FrameDelta.
void LoadShow(WarmUp warmUp) {
  CreateFrameTimer();
  LoadIntroScene();
  LoadPictureScene();
  LoadSlideshowScene();
  LoadTunnelScene();
  LoadCubeScene();
  // The warm-up comes after every loader because it draws the scenes on their cues.
  if (warmUp == WarmUp::kDraw) WarmUpScenes();
}

void RunShowFrame() {
  // Stored before the timeline runs, so every scene drawn this frame reads the same animation
  // time.
  animSeconds = static_cast<float>(UpdateAnimationTime());
  RenderTimeline();
}

void ReleaseShow() { ReleaseIntroScene(); }
