// offscreen_show.cpp -- the show's start-up and frame step on the offscreen context.
#include "tools/offscreen_show/offscreen_show.h"

#include "audio/audio_library.h"
#include "audio/music.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/viewport.h"
#include "show/warm_up.h"

namespace offscreen_show {

namespace {

int64_t ticksPerSecond = 1;
bool started = false;
bool outOfSightNow = false;

}  // namespace

bool Start(const Setup& setup, std::string& error) {
  if (!offscreen::Open(setup.width, setup.height)) {
    error = "cannot make an offscreen OpenGL context of " + std::to_string(setup.width) + "x" +
            std::to_string(setup.height);
    return false;
  }
  started = true;
  outOfSightNow = false;
  SetShowViewport(setup.width, setup.height);
  // The timer caches the counter's frequency at its first reading: the counter must
  // run at the driver's rate from the start.
  headless::Reset();
  ticksPerSecond = setup.ticksPerSecond;
  headless::SetClock(ticksPerSecond, 0);
  LoadShow(setup.warmUp);
  if (!headless::ShownBoxes().empty()) {
    const headless::ShownBox& box = headless::ShownBoxes().front();
    error = "the show stops at start-up: " + box.caption + ": " + box.text;
    return false;
  }
  musicStream = OpenOfflineMusic(setup.musicFile, setup.program);
  if (musicStream == 0) {
    error = "cannot read the music file '" + setup.musicFile + "': " + audio::LastError();
    return false;
  }
  return true;
}

void RunFrame(int64_t ticks, double musicSeconds, bool outOfSight) {
  headless::SetClock(ticksPerSecond, ticks);
  audio::SetStreamSeconds(musicStream, musicSeconds);
  if (outOfSight != outOfSightNow) {
    DrawOutOfSight(outOfSight);
    outOfSightNow = outOfSight;
  }
  RunShowFrame();
}

void Stop() {
  if (started) ReleaseShow();
  audio::FreeAudio();
  musicStream = 0;
  if (started) offscreen::Close();
  started = false;
}

}  // namespace offscreen_show
